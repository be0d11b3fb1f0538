/* Variable traces: registering, removing and querying them, and the one routine that calls
 * a variable's traces and those of its array. */
#include "kelInt.h"

#include <cstring>

// Keeps a linked list of traces on each variable and calls the matching ones when it is read,
// written or unset. Kel_TraceVar2 adds a record at the front, Kel_UntraceVar2 unlinks and frees
// one, and Kel_VarTraceInfo2 steps through the client data of one procedure. RunVarTraces walks
// the array's list and then the variable's own, and enters the walk in the interpreter's
// activeTracePtr chain. Removal adjusts those entries, so that a walk does not step onto a trace
// freed by a procedure it called.
static const int TRACE_FLAG_MASK = KEL_TRACE_READS | KEL_TRACE_WRITES | KEL_TRACE_UNSETS |
                                   KEL_TRACE_ARRAY;

/* Calls every trace of one list that shares a bit with flags; returns the first message
 * unless the operation is an unset, whose trace messages are ignored. */
static const char *CallTraceList(Interp *iPtr, ActiveVarTrace *activePtr, Var *varPtr,
                                 const char *part1, const char *part2, int flags)
{
    activePtr->varPtr = varPtr;
    for (VarTrace *tracePtr = varPtr->tracePtr; tracePtr != NULL;
         tracePtr = activePtr->nextTracePtr) {
        // The successor is saved before the call because the procedure may remove and free
        // tracePtr. It is kept in the active record, not in a local, so that Kel_UntraceVar2 can
        // move it on.
        activePtr->nextTracePtr = tracePtr->nextPtr;
        if (!(tracePtr->flags & flags)) {
            continue;
        }
        const char *result =
            tracePtr->traceProc(tracePtr->clientData, (Kel_Interp *)iPtr, part1, part2, flags);
        if (result != NULL && !(flags & KEL_TRACE_UNSETS)) {
            return result;
        }
    }
    return NULL;
}

const char *RunVarTraces(Interp *iPtr, Var *arrayPtr, Var *varPtr, const char *part1,
                         const char *part2, int flags)
{
    /* A trace that reads or writes its own variable does not trigger the traces again. */
    if (varPtr->flags & VAR_TRACE_ACTIVE) {
        return NULL;
    }
    varPtr->flags |= VAR_TRACE_ACTIVE;
    // Counts this walk as a user of the variable, since varPtr is used again after the trace
    // procedures return.
    varPtr->refCount++;

    /* Trace procedures always receive an element reference as array name and element. */
    Kel_DString nameCopy;
    Kel_DStringInit(&nameCopy);
    if (part2 == NULL) {
        const char *openParen = strchr(part1, '(');
        size_t length = strlen(part1);
        if (openParen != NULL && part1[length - 1] == ')') {
            // For "a(x)" the length is 4 and parenIndex is 1; zeros at 1 and 3 leave "a" and "x"
            // in one buffer. That buffer must live until the last trace has run.
            Kel_DStringAppend(&nameCopy, part1, (int)length);
            char *copy = Kel_DStringValue(&nameCopy);
            size_t parenIndex = (size_t)(openParen - part1);
            copy[parenIndex] = '\0';
            copy[length - 1] = '\0';
            part1 = copy;
            part2 = copy + parenIndex + 1;
        }
    }

    ActiveVarTrace active;
    // Walks nest when a trace procedure touches another traced variable, so this record goes in
    // front of the outer ones. It lives in this stack frame and must be unlinked before the
    // return.
    active.nextPtr = iPtr->activeTracePtr;
    active.nextTracePtr = NULL;
    iPtr->activeTracePtr = &active;

    const char *result = NULL;
    if (arrayPtr != NULL) {
        arrayPtr->refCount++;
        result = CallTraceList(iPtr, &active, arrayPtr, part1, part2, flags);
    }
    // A message from an array trace skips the variable's own traces. For an unset CallTraceList
    // returns NULL, so both lists are walked.
    if (result == NULL) {
        if (flags & KEL_TRACE_UNSETS) {
            flags |= KEL_TRACE_DESTROYED;
        }
        result = CallTraceList(iPtr, &active, varPtr, part1, part2, flags);
    }

    iPtr->activeTracePtr = active.nextPtr;
    if (arrayPtr != NULL) {
        arrayPtr->refCount--;
    }
    Kel_DStringFree(&nameCopy);
    varPtr->flags &= ~VAR_TRACE_ACTIVE;
    varPtr->refCount--;
    return result;
}

int Kel_TraceVar(Kel_Interp *interp, const char *varName, int flags, Kel_VarTraceProc *proc,
                 ClientData clientData)
{
    return Kel_TraceVar2(interp, varName, NULL, flags, proc, clientData);
}

int Kel_TraceVar2(Kel_Interp *interp, const char *part1, const char *part2, int flags,
                  Kel_VarTraceProc *proc, ClientData clientData)
{
    Var *arrayPtr;
    Var *varPtr = KelLookupVar(interp, part1, part2,
                               (flags & (KEL_GLOBAL_ONLY | KEL_NAMESPACE_ONLY)) | KEL_LEAVE_ERR_MSG,
                               "trace", 1, 1, &arrayPtr);
    if (varPtr == NULL) {
        return KEL_ERROR;
    }
    VarTrace *tracePtr = (VarTrace *)Kel_Alloc(sizeof(VarTrace));
    tracePtr->traceProc = proc;
    tracePtr->clientData = clientData;
    // Scope bits such as KEL_GLOBAL_ONLY serve the lookup alone and are not stored.
    // Kel_UntraceVar2 masks its flags in the same way before it compares them.
    tracePtr->flags = flags & TRACE_FLAG_MASK;
    // The newest trace runs first. One added to a list during its walk lands ahead of the saved
    // successor and is not called in that walk.
    tracePtr->nextPtr = varPtr->tracePtr;
    varPtr->tracePtr = tracePtr;
    return KEL_OK;
}

void Kel_UntraceVar(Kel_Interp *interp, const char *varName, int flags, Kel_VarTraceProc *proc,
                    ClientData clientData)
{
    Kel_UntraceVar2(interp, varName, NULL, flags, proc, clientData);
}

void Kel_UntraceVar2(Kel_Interp *interp, const char *part1, const char *part2, int flags,
                     Kel_VarTraceProc *proc, ClientData clientData)
{
    Interp *iPtr = (Interp *)interp;
    Var *arrayPtr;
    Var *varPtr = KelLookupVar(interp, part1, part2, flags & (KEL_GLOBAL_ONLY | KEL_NAMESPACE_ONLY),
                               NULL, 0, 0, &arrayPtr);
    if (varPtr == NULL) {
        return;
    }

    flags &= TRACE_FLAG_MASK;
    VarTrace *prevPtr = NULL;
    VarTrace *tracePtr = varPtr->tracePtr;
    for (; tracePtr != NULL; prevPtr = tracePtr, tracePtr = tracePtr->nextPtr) {
        // All three values must match exactly: a trace set for reads and writes is not found by
        // asking for reads alone. Of several identical traces, one call removes the newest.
        if (tracePtr->traceProc == proc && tracePtr->flags == flags &&
            tracePtr->clientData == clientData) {
            break;
        }
    }
    if (tracePtr == NULL) {
        return;
    }

    /* A running walk that would call this trace next moves on to its successor. */
    for (ActiveVarTrace *activePtr = iPtr->activeTracePtr; activePtr != NULL;
         activePtr = activePtr->nextPtr) {
        if (activePtr->nextTracePtr == tracePtr) {
            activePtr->nextTracePtr = tracePtr->nextPtr;
        }
    }
    if (prevPtr == NULL) {
        varPtr->tracePtr = tracePtr->nextPtr;
    } else {
        prevPtr->nextPtr = tracePtr->nextPtr;
    }
    Kel_Free((char *)tracePtr);

    if (varPtr->flags & VAR_UNDEFINED) {
        ReleaseUnusedVar(varPtr, NULL);
    }
}

ClientData Kel_VarTraceInfo(Kel_Interp *interp, const char *varName, int flags,
                            Kel_VarTraceProc *proc, ClientData prevClientData)
{
    return Kel_VarTraceInfo2(interp, varName, NULL, flags, proc, prevClientData);
}

// Pass NULL to get the first match, then the value just returned to get the next. A NULL answer
// can mean no variable, no further trace or a trace whose client data is NULL.
ClientData Kel_VarTraceInfo2(Kel_Interp *interp, const char *part1, const char *part2, int flags,
                             Kel_VarTraceProc *proc, ClientData prevClientData)
{
    Var *arrayPtr;
    Var *varPtr = KelLookupVar(interp, part1, part2, flags & (KEL_GLOBAL_ONLY | KEL_NAMESPACE_ONLY),
                               NULL, 0, 0, &arrayPtr);
    if (varPtr == NULL) {
        return NULL;
    }

    VarTrace *tracePtr = varPtr->tracePtr;
    // If no trace matches prevClientData, this scan reaches the end of the list and the answer is
    // NULL, not the first trace.
    if (prevClientData != NULL) {
        for (; tracePtr != NULL; tracePtr = tracePtr->nextPtr) {
            if (tracePtr->clientData == prevClientData && tracePtr->traceProc == proc) {
                tracePtr = tracePtr->nextPtr;
                break;
            }
        }
    }
    for (; tracePtr != NULL; tracePtr = tracePtr->nextPtr) {
        if (tracePtr->traceProc == proc) {
            return tracePtr->clientData;
        }
    }
    return NULL;
}

Var *KelVarTraceExists(Kel_Interp *interp, const char *varName)
{
    Interp *iPtr = (Interp *)interp;
    Var *arrayPtr;
    Var *varPtr = KelLookupVar(interp, varName, NULL, 0, "access", 0, 1, &arrayPtr);
    if (varPtr == NULL) {
        return NULL;
    }
    if (varPtr->tracePtr != NULL || (arrayPtr != NULL && arrayPtr->tracePtr != NULL)) {
        RunVarTraces(iPtr, arrayPtr, varPtr, varName, NULL, KEL_TRACE_READS);
    }
    // Tested after the read traces have run, because a trace may have set or unset the variable.
    if (varPtr->flags & VAR_UNDEFINED) {
        ReleaseUnusedVar(varPtr, arrayPtr);
        return NULL;
    }
    return varPtr;
}
