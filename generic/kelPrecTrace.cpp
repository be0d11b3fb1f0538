/* The trace on kel_precision: reading shows the process-wide print precision, writing
 * changes it (1 to 17), and unsetting keeps the trace for the next use. */
#include "kelInt.h"

static const int PREC_TRACE_FLAGS = KEL_GLOBAL_ONLY | KEL_TRACE_READS | KEL_TRACE_WRITES |
                                    KEL_TRACE_UNSETS;

extern "C" const char *KelPrecTraceProc(ClientData clientData, Kel_Interp *interp,
                                        const char *name1, const char *name2, int flags)
{
    if (flags & KEL_TRACE_UNSETS) {
        if ((flags & KEL_TRACE_DESTROYED) && !(flags & KEL_INTERP_DESTROYED)) {
            Kel_TraceVar2(interp, name1, name2, PREC_TRACE_FLAGS, KelPrecTraceProc, clientData);
        }
        return NULL;
    }

    char text[KEL_PRECISION_SPACE];
    KelGetPrecisionText(text);
    if (flags & KEL_TRACE_READS) {
        Kel_SetVar2(interp, name1, name2, text, flags & KEL_GLOBAL_ONLY);
        return NULL;
    }

    /* A write: the old text goes back whenever the new one is refused. */
    if (((Interp *)interp)->flags & SAFE_INTERP) {
        Kel_SetVar2(interp, name1, name2, text, flags & KEL_GLOBAL_ONLY);
        return "can't modify precision from a safe interpreter";
    }
    const char *value = Kel_GetVar2(interp, name1, name2, flags & KEL_GLOBAL_ONLY);
    if (value == NULL) {
        value = "";
    }
    if (KelSetPrecisionText(value) != KEL_OK) {
        Kel_SetVar2(interp, name1, name2, text, flags & KEL_GLOBAL_ONLY);
        return "improper value for precision";
    }
    return NULL;
}
