/* The trace command: scripts attached to variables as variable traces, run when the variable
 * is read, written or unset, and the sub-commands that list and remove them. */
#include "kelInt.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace {

/* One script trace; the script prefix is stored in the record itself. */
typedef struct TraceScriptRecord {
    int ops;
    char *lastError;
    int length;
    char command[]; /* length bytes and a NUL, allocated with the record */
} TraceScriptRecord;

/* The failure message of a trace whose record went away while its own script ran: it must
 * outlive the record until the variable code has copied it. */
thread_local std::string orphanedError;

void FreeTraceRecord(char *blockPtr)
{
    TraceScriptRecord *recPtr = (TraceScriptRecord *)blockPtr;
    if (recPtr->lastError != NULL) {
        Kel_Free(recPtr->lastError);
    }
    Kel_Free(blockPtr);
}

/* The bits of an operations word such as "rw"; KEL_ERROR with the message for a bad one. */
int ParseOps(Kel_Interp *interp, Kel_Obj *opsObj, int *opsPtr)
{
    const char *ops = Kel_GetString(opsObj);
    int flags = 0;
    for (const char *p = ops; *p != '\0'; p++) {
        if (*p == 'r') {
            flags |= KEL_TRACE_READS;
        } else if (*p == 'w') {
            flags |= KEL_TRACE_WRITES;
        } else if (*p == 'u') {
            flags |= KEL_TRACE_UNSETS;
        } else {
            flags = 0;
            break;
        }
    }
    if (flags == 0) {
        Kel_AppendResult(interp, "bad operations \"", ops,
                         "\": should be one or more of rwu", (char *)NULL);
        return KEL_ERROR;
    }
    *opsPtr = flags;
    return KEL_OK;
}

const char *TraceCommandVarCallback(ClientData clientData, Kel_Interp *interp,
                                    const char *name1, const char *name2, int flags)
{
    TraceScriptRecord *recPtr = (TraceScriptRecord *)clientData;

    if (recPtr->lastError != NULL) {
        Kel_Free(recPtr->lastError);
        recPtr->lastError = NULL;
    }

    int traced = recPtr->ops & flags & (KEL_TRACE_READS | KEL_TRACE_WRITES | KEL_TRACE_UNSETS);
    if (traced && !(flags & KEL_INTERP_DESTROYED)) {
        Kel_DString script;
        Kel_DStringInit(&script);
        Kel_DStringAppend(&script, recPtr->command, recPtr->length);
        Kel_DStringAppendElement(&script, name1);
        Kel_DStringAppendElement(&script, (name2 != NULL) ? name2 : "");
        if (flags & KEL_TRACE_READS) {
            Kel_DStringAppend(&script, " r", 2);
        } else if (flags & KEL_TRACE_WRITES) {
            Kel_DStringAppend(&script, " w", 2);
        } else if (flags & KEL_TRACE_UNSETS) {
            Kel_DStringAppend(&script, " u", 2);
        }

        Kel_SavedResult state;
        Kel_SaveResult(interp, &state);
        if (flags & KEL_TRACE_DESTROYED) {
            recPtr->ops |= KEL_TRACE_DESTROYED;
        }

        /* The script may remove this very trace (trace vdelete, or unsetting the variable
         * whose array it watches); the record stays readable until the call is over. */
        Kel_Preserve((ClientData)recPtr);
        int code = Kel_Eval(interp, Kel_DStringValue(&script));
        if (code != KEL_OK) {
            const char *message = Kel_GetStringResult(interp);
            size_t length = strlen(message);
            recPtr->lastError = (char *)Kel_Alloc((unsigned int)(length + 1));
            memcpy(recPtr->lastError, message, length + 1);
        }
        Kel_RestoreResult(interp, &state);
        Kel_DStringFree(&script);

        if ((recPtr->ops & KEL_TRACE_DESTROYED) && !(flags & KEL_TRACE_DESTROYED)) {
            /* Removed by the script: freed by the release below. */
            const char *result = NULL;
            if (recPtr->lastError != NULL) {
                orphanedError = recPtr->lastError;
                result = orphanedError.c_str();
            }
            Kel_Release((ClientData)recPtr);
            return result;
        }
        Kel_Release((ClientData)recPtr);
    }

    if (flags & KEL_TRACE_DESTROYED) {
        /* A call of this trace further up the stack sees the mark and lets go of it. */
        recPtr->ops |= KEL_TRACE_DESTROYED;
        Kel_EventuallyFree((ClientData)recPtr, FreeTraceRecord);
        return NULL;
    }
    return recPtr->lastError;
}

int TraceVariable(Kel_Interp *interp, Kel_Obj *const objv[])
{
    int ops;
    if (ParseOps(interp, objv[3], &ops) != KEL_OK) {
        return KEL_ERROR;
    }
    int length;
    const char *command = Kel_GetStringFromObj(objv[4], &length);
    size_t size = offsetof(TraceScriptRecord, command) + (size_t)length + 1;
    if (size < sizeof(TraceScriptRecord)) {
        size = sizeof(TraceScriptRecord);
    }
    TraceScriptRecord *recPtr = (TraceScriptRecord *)Kel_Alloc((unsigned int)size);
    recPtr->ops = ops;
    recPtr->lastError = NULL;
    recPtr->length = length;
    memcpy(recPtr->command, command, (size_t)length + 1);
    if (Kel_TraceVar(interp, Kel_GetString(objv[2]), ops | KEL_TRACE_UNSETS,
                     TraceCommandVarCallback, (ClientData)recPtr) != KEL_OK) {
        Kel_Free((char *)recPtr);
        return KEL_ERROR;
    }
    return KEL_OK;
}

int TraceVdelete(Kel_Interp *interp, Kel_Obj *const objv[])
{
    int ops;
    if (ParseOps(interp, objv[3], &ops) != KEL_OK) {
        return KEL_ERROR;
    }
    int length;
    const char *command = Kel_GetStringFromObj(objv[4], &length);
    const char *name = Kel_GetString(objv[2]);
    ClientData clientData = NULL;
    while ((clientData = Kel_VarTraceInfo(interp, name, 0, TraceCommandVarCallback,
                                          clientData)) != NULL) {
        TraceScriptRecord *recPtr = (TraceScriptRecord *)clientData;
        if (recPtr->ops == ops && recPtr->length == length &&
            memcmp(recPtr->command, command, (size_t)length) == 0) {
            Kel_UntraceVar(interp, name, ops | KEL_TRACE_UNSETS, TraceCommandVarCallback,
                           clientData);
            /* A script of this trace that is running now sees the mark and lets go of it. */
            recPtr->ops |= KEL_TRACE_DESTROYED;
            Kel_EventuallyFree(clientData, FreeTraceRecord);
            break;
        }
    }
    return KEL_OK;
}

int TraceVinfo(Kel_Interp *interp, Kel_Obj *const objv[])
{
    Kel_Obj *resultPtr = Kel_GetObjResult(interp);
    const char *name = Kel_GetString(objv[2]);
    ClientData clientData = NULL;
    while ((clientData = Kel_VarTraceInfo(interp, name, 0, TraceCommandVarCallback,
                                          clientData)) != NULL) {
        TraceScriptRecord *recPtr = (TraceScriptRecord *)clientData;
        char ops[4];
        char *p = ops;
        if (recPtr->ops & KEL_TRACE_READS) {
            *p++ = 'r';
        }
        if (recPtr->ops & KEL_TRACE_WRITES) {
            *p++ = 'w';
        }
        if (recPtr->ops & KEL_TRACE_UNSETS) {
            *p++ = 'u';
        }
        *p = '\0';
        Kel_Obj *pair[2];
        pair[0] = Kel_NewStringObj(ops, -1);
        pair[1] = Kel_NewStringObj(recPtr->command, recPtr->length);
        Kel_ListObjAppendElement(interp, resultPtr, Kel_NewListObj(2, pair));
    }
    return KEL_OK;
}

} // namespace

int Kel_TraceObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    static const char *traceOptions[] = {"variable", "vdelete", "vinfo", NULL};
    enum { TRACE_VARIABLE, TRACE_VDELETE, TRACE_VINFO };

    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "option [arg arg ...]");
        return KEL_ERROR;
    }
    int index;
    if (Kel_GetIndexFromObj(interp, objv[1], traceOptions, "option", 0, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    switch (index) {
    case TRACE_VARIABLE:
    case TRACE_VDELETE:
        if (objc != 5) {
            Kel_WrongNumArgs(interp, 2, objv, "name ops command");
            return KEL_ERROR;
        }
        return (index == TRACE_VARIABLE) ? TraceVariable(interp, objv)
                                         : TraceVdelete(interp, objv);
    case TRACE_VINFO:
        if (objc != 3) {
            Kel_WrongNumArgs(interp, 2, objv, "name");
            return KEL_ERROR;
        }
        return TraceVinfo(interp, objv);
    default:
        Kel_Panic("Kel_TraceObjCmd: bad option index to TraceOptions");
    }
    return KEL_OK;
}
