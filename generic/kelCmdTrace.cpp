/* Command-execution traces: procedures called before every command up to a nesting level;
 * while any exists, commands are not compiled inline so that each one passes invocation. */
#include "kelInt.h"

Kel_Trace Kel_CreateTrace(Kel_Interp *interp, int level, Kel_CmdTraceProc *proc,
                          ClientData clientData)
{
    Interp *iPtr = (Interp *)interp;

    /* Code compiled before now may hold inline commands that would bypass the trace. */
    iPtr->compileEpoch++;
    iPtr->flags |= DONT_COMPILE_CMDS_INLINE;

    Trace *tracePtr = (Trace *)Kel_Alloc(sizeof(Trace));
    tracePtr->level = level;
    tracePtr->proc = proc;
    tracePtr->clientData = clientData;
    tracePtr->nextPtr = iPtr->tracePtr;
    iPtr->tracePtr = tracePtr;
    return (Kel_Trace)tracePtr;
}

void Kel_DeleteTrace(Kel_Interp *interp, Kel_Trace trace)
{
    Interp *iPtr = (Interp *)interp;
    Trace *tracePtr = (Trace *)trace;

    for (Trace **linkPtr = &iPtr->tracePtr; *linkPtr != NULL; linkPtr = &(*linkPtr)->nextPtr) {
        if (*linkPtr == tracePtr) {
            *linkPtr = tracePtr->nextPtr;
            Kel_Free((char *)tracePtr);
            break;
        }
    }
    if (iPtr->tracePtr == NULL) {
        iPtr->flags &= ~DONT_COMPILE_CMDS_INLINE;
    }
}
