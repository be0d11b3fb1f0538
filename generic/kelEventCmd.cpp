// The commands that run the event loop from a script: vwait services events until a
// variable is written or unset, update services what is ready without waiting.
#include "kelInt.h"

namespace {

// Shared by Kel_TraceVar and Kel_UntraceVar so that the removal names the same trace.
// KEL_GLOBAL_ONLY makes the name refer to a global variable even when vwait runs inside a
// procedure.
constexpr int kVwaitTraceFlags = KEL_GLOBAL_ONLY | KEL_TRACE_WRITES | KEL_TRACE_UNSETS;

const char *VwaitVarProc(ClientData clientData, Kel_Interp *interp, const char *name1,
                         const char *name2, int flags) {
    (void)interp;
    (void)name1;
    (void)name2;
    (void)flags;
    *static_cast<int *>(clientData) = 1;
    return nullptr;
}

const char *updateOptions[] = {"idletasks", NULL};

} // namespace

// The trace sets done through its client data while events are serviced. done lives in this stack
// frame, so the trace must be gone before the function returns.
int Kel_VwaitObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    (void)clientData;
    if (objc != 2) {
        Kel_WrongNumArgs(interp, 1, objv, "name");
        return KEL_ERROR;
    }
    const char *nameString = Kel_GetString(objv[1]);
    int done = 0;
    if (Kel_TraceVar(interp, nameString, kVwaitTraceFlags, VwaitVarProc, &done) != KEL_OK) {
        return KEL_ERROR;
    }
    int foundEvent = 1;
    while (!done && foundEvent) {
        // Zero means that no event source is left that could ever set the variable, which becomes
        // the error below.
        foundEvent = Kel_DoOneEvent(KEL_ALL_EVENTS);
    }
    Kel_UntraceVar(interp, nameString, kVwaitTraceFlags, VwaitVarProc, &done);

    // Drops whatever the event handlers left in the result, before an error message is built
    // there.
    Kel_ResetResult(interp);
    if (!foundEvent) {
        Kel_AppendResult(interp, "can't wait for variable \"", nameString, "\":  would wait forever",
                         NULL);
        return KEL_ERROR;
    }
    return KEL_OK;
}

int Kel_UpdateObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    (void)clientData;
    int flags;
    if (objc == 1) {
        flags = KEL_ALL_EVENTS | KEL_DONT_WAIT;
    } else if (objc == 2) {
        int optionIndex;
        if (Kel_GetIndexFromObj(interp, objv[1], updateOptions, "option", 0, &optionIndex) != KEL_OK) {
            return KEL_ERROR;
        }
        // The table has a single option, so a successful lookup needs no look at optionIndex.
        flags = KEL_WINDOW_EVENTS | KEL_IDLE_EVENTS | KEL_DONT_WAIT;
    } else {
        Kel_WrongNumArgs(interp, 1, objv, "?idletasks?");
        return KEL_ERROR;
    }
    // Events queued by the handlers are serviced too, so a handler that always makes another one
    // ready keeps this loop running.
    while (Kel_DoOneEvent(flags) != 0) {
    }
    Kel_ResetResult(interp);
    return KEL_OK;
}
