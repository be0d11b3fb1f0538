/* Report of a failed floating-point operation: the message and errorCode that tell a domain
 * error, an overflow, an underflow or an unknown error apart. */
#include "kelInt.h"

#include <errno.h>
#include <float.h>
#include <math.h>
#include <stdio.h>

extern "C" void KelExprFloatError(Kel_Interp *interp, double value) {
    const char *s;
    int err = errno;
    Kel_ResetResult(interp);
    if (err == EDOM || value != value) {
        s = "domain error: argument not in valid range";
        Kel_AppendResult(interp, s, (char *)NULL);
        Kel_SetErrorCode(interp, "ARITH", "DOMAIN", s, (char *)NULL);
    } else if (err == ERANGE || value > DBL_MAX || value < -DBL_MAX) {
        /* The runtime signals a result too small for full precision by a range error with
         * a denormal value, so anything smaller than the smallest normal value underflowed. */
        if (fabs(value) < DBL_MIN) {
            s = "floating-point value too small to represent";
            Kel_AppendResult(interp, s, (char *)NULL);
            Kel_SetErrorCode(interp, "ARITH", "UNDERFLOW", s, (char *)NULL);
        } else {
            s = "floating-point value too large to represent";
            Kel_AppendResult(interp, s, (char *)NULL);
            Kel_SetErrorCode(interp, "ARITH", "OVERFLOW", s, (char *)NULL);
        }
    } else {
        char msg[64];
        snprintf(msg, sizeof(msg), "unknown floating-point error, errno = %d", err);
        Kel_AppendResult(interp, msg, (char *)NULL);
        Kel_SetErrorCode(interp, "ARITH", "UNKNOWN", msg, (char *)NULL);
    }
}
