/* Linked variables: a global variable tied to an integer, double, boolean or string cell of
 * the calling program through a variable trace. */
#include "kelInt.h"

#include <cstring>

/* Flags of a link record. */
static const int LINK_READ_ONLY = 1;
// Raised by Kel_UpdateLinkedVar around its own write of the variable, so that the trace lets that
// write through even on a read-only link.
static const int LINK_BEING_UPDATED = 2;

// Kel_UnlinkVar passes this same set to Kel_UntraceVar as was given to Kel_TraceVar, so both calls
// name the same trace.
static const int LINK_TRACE_FLAGS = KEL_GLOBAL_ONLY | KEL_TRACE_READS | KEL_TRACE_WRITES |
                                    KEL_TRACE_UNSETS;

/* Room for the text of any cell but a string. */
static const int LINK_TEXT_SPACE = KEL_DOUBLE_SPACE + 2;

// One record per link, handed to the trace as its client data. It is freed by Kel_UnlinkVar, by
// the trace when the interpreter is destroyed, or by Kel_LinkVar itself when linking fails.
typedef struct LinkRecord {
    Kel_Interp *interp;
    // A copy owned by the record, since the trace needs the name long after the caller's string
    // may have gone.
    char *varName;
    // Memory of the calling program, not owned here. It must stay valid for as long as the link
    // exists, because reads, writes and unsets of the variable all come back to it.
    char *addr;
    // The KEL_LINK_ type with the read-only bit taken off, so it can be used directly in a switch.
    int type;
    // The cell's value when the variable was last brought into step with it. Integers and booleans
    // use i, doubles use d, and strings use neither.
    union {
        int i;
        double d;
    } lastValue;
    int flags;
} LinkRecord;

char *kelDummyLinkVarPtr = reinterpret_cast<char *>(&Kel_LinkVar);

static const char *LinkedVarTraceProc(ClientData clientData, Kel_Interp *interp,
                                      const char *name1, const char *name2, int flags);

/* The text of the cell; remembers the value it shows. */
static const char *LinkValueText(LinkRecord *linkPtr, char *buffer)
{
    switch (linkPtr->type) {
    case KEL_LINK_INT:
        memcpy(&linkPtr->lastValue.i, linkPtr->addr, sizeof(int));
        KelFormatInt(buffer, linkPtr->lastValue.i);
        return buffer;
    case KEL_LINK_DOUBLE:
        memcpy(&linkPtr->lastValue.d, linkPtr->addr, sizeof(double));
        Kel_PrintDouble(NULL, linkPtr->lastValue.d, buffer);
        return buffer;
    case KEL_LINK_BOOLEAN:
        memcpy(&linkPtr->lastValue.i, linkPtr->addr, sizeof(int));
        // A cell holding 5 shows as 1, but lastValue keeps the 5, so the comparison on a later
        // read is made with the raw integer.
        return (linkPtr->lastValue.i != 0) ? "1" : "0";
    case KEL_LINK_STRING: {
        char *p;
        // The cell holds a pointer to the text, not the text itself. The returned pointer is the
        // program's own string, so buffer stays unused.
        memcpy(&p, linkPtr->addr, sizeof(char *));
        return (p != NULL) ? p : "NULL";
    }
    default:
        return "??";
    }
}

/* Writes the cell's text into the variable (global). */
static void SetFromCell(LinkRecord *linkPtr)
{
    char buffer[LINK_TEXT_SPACE];
    Kel_SetVar(linkPtr->interp, linkPtr->varName, LinkValueText(linkPtr, buffer),
               KEL_GLOBAL_ONLY);
}

int Kel_LinkVar(Kel_Interp *interp, const char *varName, char *addr, int type)
{
    // The record has to be complete before the first Kel_SetVar, because LinkValueText reads the
    // type and address from it and stores lastValue in it.
    LinkRecord *linkPtr = (LinkRecord *)Kel_Alloc(sizeof(LinkRecord));
    linkPtr->interp = interp;
    size_t length = strlen(varName);
    linkPtr->varName = Kel_Alloc((unsigned int)length + 1);
    memcpy(linkPtr->varName, varName, length + 1);
    linkPtr->addr = addr;
    linkPtr->type = type & ~KEL_LINK_READ_ONLY;
    linkPtr->lastValue.d = 0.0;
    linkPtr->flags = (type & KEL_LINK_READ_ONLY) ? LINK_READ_ONLY : 0;

    char buffer[LINK_TEXT_SPACE];
    // The variable is set before the trace exists, so this first write does not come back through
    // the new link's trace, which would refuse it on a read-only link.
    if (Kel_SetVar(interp, varName, LinkValueText(linkPtr, buffer),
                   KEL_GLOBAL_ONLY | KEL_LEAVE_ERR_MSG) == NULL) {
        Kel_Free(linkPtr->varName);
        Kel_Free((char *)linkPtr);
        return KEL_ERROR;
    }
    int code = Kel_TraceVar(interp, varName, LINK_TRACE_FLAGS, LinkedVarTraceProc,
                            (ClientData)linkPtr);
    // The variable keeps the value it was just given; the record alone is undone.
    if (code != KEL_OK) {
        Kel_Free(linkPtr->varName);
        Kel_Free((char *)linkPtr);
        return code;
    }
    return KEL_OK;
}

void Kel_UnlinkVar(Kel_Interp *interp, const char *varName)
{
    // The link is found through its trace, so no separate table of links is kept. A variable that
    // has no such trace gives NULL and is ignored.
    LinkRecord *linkPtr = (LinkRecord *)Kel_VarTraceInfo(interp, varName, KEL_GLOBAL_ONLY,
                                                         LinkedVarTraceProc, NULL);
    if (linkPtr == NULL) {
        return;
    }
    // The trace goes before the record is freed, otherwise it would be left with a dangling
    // pointer. The variable itself stays, with its last value.
    Kel_UntraceVar(interp, varName, LINK_TRACE_FLAGS, LinkedVarTraceProc, (ClientData)linkPtr);
    Kel_Free(linkPtr->varName);
    Kel_Free((char *)linkPtr);
}

void Kel_UpdateLinkedVar(Kel_Interp *interp, const char *varName)
{
    LinkRecord *linkPtr = (LinkRecord *)Kel_VarTraceInfo(interp, varName, KEL_GLOBAL_ONLY,
                                                         LinkedVarTraceProc, NULL);
    if (linkPtr == NULL) {
        return;
    }
    // The earlier state of the mark is put back afterwards, so an update nested inside another one
    // does not clear the mark while the outer one is still running.
    int savedFlag = linkPtr->flags & LINK_BEING_UPDATED;
    linkPtr->flags |= LINK_BEING_UPDATED;
    SetFromCell(linkPtr);
    linkPtr->flags = (linkPtr->flags & ~LINK_BEING_UPDATED) | savedFlag;
}

/* Handles a script's write: parses the new text into the cell, or restores the variable. */
static const char *WriteCell(LinkRecord *linkPtr, Kel_Interp *interp)
{
    const char *value = Kel_GetVar(interp, linkPtr->varName, KEL_GLOBAL_ONLY);
    if (value == NULL) {
        return "internal error: linked variable couldn't be read";
    }

    /* The parse leaves messages in the result: keep the caller's result aside. */
    Kel_Obj *savedResultPtr = Kel_GetObjResult(interp);
    Kel_IncrRefCount(savedResultPtr);
    Kel_ResetResult(interp);

    const char *failure = NULL;
    switch (linkPtr->type) {
    case KEL_LINK_INT: {
        int i;
        if (Kel_GetInt(interp, value, &i) != KEL_OK) {
            failure = "variable must have integer value";
        } else {
            // Recording the new value here keeps the next read from seeing a change, so the
            // variable keeps the text the script wrote.
            linkPtr->lastValue.i = i;
            memcpy(linkPtr->addr, &i, sizeof(int));
        }
        break;
    }
    case KEL_LINK_DOUBLE: {
        double d;
        if (Kel_GetDouble(interp, value, &d) != KEL_OK) {
            failure = "variable must have real value";
        } else {
            linkPtr->lastValue.d = d;
            memcpy(linkPtr->addr, &d, sizeof(double));
        }
        break;
    }
    case KEL_LINK_BOOLEAN: {
        int b;
        if (Kel_GetBoolean(interp, value, &b) != KEL_OK) {
            failure = "variable must have boolean value";
        } else {
            linkPtr->lastValue.i = b;
            memcpy(linkPtr->addr, &b, sizeof(int));
        }
        break;
    }
    case KEL_LINK_STRING: {
        char *oldString;
        memcpy(&oldString, linkPtr->addr, sizeof(char *));
        // The old string is released here, so a program that puts its own string in the cell must
        // have obtained it from Kel_Alloc. A NULL cell is allowed.
        if (oldString != NULL) {
            Kel_Free(oldString);
        }
        size_t length = strlen(value);
        char *newString = Kel_Alloc((unsigned int)length + 1);
        memcpy(newString, value, length + 1);
        memcpy(linkPtr->addr, &newString, sizeof(char *));
        break;
    }
    default:
        Kel_DecrRefCount(savedResultPtr);
        return "internal error: bad linked variable type";
    }

    if (failure != NULL) {
        Kel_SetObjResult(interp, savedResultPtr);
        Kel_DecrRefCount(savedResultPtr);
        // A failed parse has not touched the cell, so the variable goes back to the value the cell
        // still holds.
        SetFromCell(linkPtr);
        return failure;
    }
    Kel_DecrRefCount(savedResultPtr);
    return NULL;
}

static const char *LinkedVarTraceProc(ClientData clientData, Kel_Interp *interp, const char *,
                                      const char *, int flags)
{
    LinkRecord *linkPtr = (LinkRecord *)clientData;

    /* A linked variable cannot be removed: unset brings it back at once. */
    if (flags & KEL_TRACE_UNSETS) {
        // With the interpreter going away there is no variable to bring back, and this is the last
        // use of the record.
        if (flags & KEL_INTERP_DESTROYED) {
            Kel_Free(linkPtr->varName);
            Kel_Free((char *)linkPtr);
        } else if (flags & KEL_TRACE_DESTROYED) {
            // The trace went with the variable. The value is set first and the trace added second,
            // so this write is not taken for a script's; the same record serves the new trace.
            SetFromCell(linkPtr);
            Kel_TraceVar(interp, linkPtr->varName, LINK_TRACE_FLAGS, LinkedVarTraceProc,
                         (ClientData)linkPtr);
        }
        return NULL;
    }

    /* The program's own update is not a script write. */
    if (linkPtr->flags & LINK_BEING_UPDATED) {
        return NULL;
    }

    if (flags & KEL_TRACE_READS) {
        bool changed;
        switch (linkPtr->type) {
        case KEL_LINK_INT:
        case KEL_LINK_BOOLEAN: {
            int i;
            memcpy(&i, linkPtr->addr, sizeof(int));
            changed = (i != linkPtr->lastValue.i);
            break;
        }
        case KEL_LINK_DOUBLE: {
            double d;
            memcpy(&d, linkPtr->addr, sizeof(double));
            // A NaN differs from itself, so a cell holding one is written to the variable again on
            // every read.
            changed = (d != linkPtr->lastValue.d);
            break;
        }
        case KEL_LINK_STRING:
            // Comparing pointers would miss text changed in place, and no copy of the old text is
            // kept, so a string is refreshed on every read.
            changed = true;
            break;
        default:
            return "internal error: bad linked variable type";
        }
        if (changed) {
            SetFromCell(linkPtr);
        }
        return NULL;
    }

    // Reads and unsets have returned by now, so this is a script's write. The variable is put back
    // from the cell and the cell is left alone.
    if (linkPtr->flags & LINK_READ_ONLY) {
        SetFromCell(linkPtr);
        return "linked variable is read-only";
    }
    return WriteCell(linkPtr, interp);
}
