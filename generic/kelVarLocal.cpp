/* Compiled locals: reading and writing a procedure's locals and their array elements by
 * slot index, as the execution engine does, with the same traces and messages as by name. */
#include "kelInt.h"

#include <cstring>

// Reasons handed to ReportVarError. The two dangling texts serve only KelSetIndexedScalar, which
// refuses to write to a record whose table entry is gone.
static const char noSuchVar[] = "no such variable";
static const char isArray[] = "variable is array";
static const char needArray[] = "variable isn't array";
static const char danglingElement[] = "upvar refers to element in deleted array";
static const char danglingVar[] = "upvar refers to variable in deleted namespace";

// The undefined bit is independent of the kind bits: a fresh element carries VAR_SCALAR and
// VAR_UNDEFINED together. Code that wants a value must therefore test both IsScalar and
// !IsUndefined.
static inline bool IsUndefined(const Var *varPtr) { return (varPtr->flags & VAR_UNDEFINED) != 0; }
static inline bool IsScalar(const Var *varPtr) { return (varPtr->flags & VAR_SCALAR) != 0; }
static inline bool IsArray(const Var *varPtr) { return (varPtr->flags & VAR_ARRAY) != 0; }

// Walks to the first record that is not a link, so a local tied to another variable by upvar or
// global reads and writes that variable.
static Var *FollowLinks(Var *varPtr)
{
    while (varPtr->flags & VAR_LINK) {
        varPtr = varPtr->value.linkPtr;
    }
    return varPtr;
}

/* Finds or creates the element of a local array; new elements record the frame's namespace. */
static Var *ElementOf(Interp *iPtr, Var *arrayPtr, const char *elem)
{
    int isNew;
    // The array must already have its table; both callers make sure of that before they get here.
    // An element that exists is returned as it is, even if undefined.
    Kel_HashEntry *hPtr = Kel_CreateHashEntry(arrayPtr->value.tablePtr, elem, &isNew);
    if (!isNew) {
        return (Var *)Kel_GetHashValue(hPtr);
    }
    // Adding an entry can upset a search in progress over the table, so the searches end before
    // the new element is used.
    if (arrayPtr->searchPtr != NULL) {
        DeleteSearches(arrayPtr);
    }
    Var *varPtr = (Var *)Kel_Alloc(sizeof(Var));
    // Zeroing leaves the reference count at 0 and the trace list and value empty; the element
    // stays undefined until StoreValue gives it a value.
    memset(varPtr, 0, sizeof(Var));
    varPtr->flags = VAR_SCALAR | VAR_UNDEFINED | VAR_IN_HASHTABLE | VAR_ARRAY_ELEMENT;
    Kel_SetHashValue(hPtr, varPtr);
    varPtr->hPtr = hPtr;
    varPtr->nsPtr = iPtr->varFramePtr->nsPtr;
    return varPtr;
}

/* Stores a value as a plain write does. */
static void StoreValue(Var *varPtr, Kel_Obj *newValuePtr)
{
    // Only a scalar holds an object in the value union; for other kinds the same bytes are a
    // different pointer and must not be released as an object.
    Kel_Obj *oldValuePtr = IsScalar(varPtr) ? varPtr->value.objPtr : NULL;
    if (newValuePtr != oldValuePtr) {
        varPtr->value.objPtr = newValuePtr;
        // The new value gains its reference before the old one loses its own, because the old
        // value may hold the last reference to the new one, as a list does to its element. Storing
        // the same object again changes no counts.
        Kel_IncrRefCount(newValuePtr);
        if (oldValuePtr != NULL) {
            Kel_DecrRefCount(oldValuePtr);
        }
    }
    varPtr->flags = (varPtr->flags & ~(VAR_ARRAY | VAR_LINK | VAR_UNDEFINED)) | VAR_SCALAR;
}

// Returns the variable's own object without adding a reference, or NULL on failure. The index is
// not checked, so it must be a valid slot of the current variable frame.
Kel_Obj *KelGetIndexedScalar(Kel_Interp *interp, int localIndex, int leaveErrorMsg)
{
    Interp *iPtr = (Interp *)interp;
    Var *varPtr = &iPtr->varFramePtr->compiledLocals[localIndex];
    // Taken before links are followed, so traces and messages use the procedure's own name for the
    // variable, not the target's.
    const char *varName = varPtr->name;
    varPtr = FollowLinks(varPtr);

    if (varPtr->tracePtr != NULL) {
        const char *msg = RunVarTraces(iPtr, NULL, varPtr, varName, NULL, KEL_TRACE_READS);
        if (msg != NULL) {
            if (leaveErrorMsg) {
                ReportVarError(interp, varName, NULL, "read", msg);
            }
            return NULL;
        }
    }
    // Tested after the traces, since a read trace may set, change or unset the variable.
    if (IsScalar(varPtr) && !IsUndefined(varPtr)) {
        return varPtr->value.objPtr;
    }
    if (leaveErrorMsg) {
        ReportVarError(interp, varName, NULL, "read", IsArray(varPtr) ? isArray : noSuchVar);
    }
    return NULL;
}

Kel_Obj *KelGetElementOfIndexedArray(Kel_Interp *interp, int localIndex, Kel_Obj *elemPtr,
                                     int leaveErrorMsg)
{
    Interp *iPtr = (Interp *)interp;
    Var *arrayPtr = &iPtr->varFramePtr->compiledLocals[localIndex];
    const char *arrayName = arrayPtr->name;
    const char *elem = Kel_GetString(elemPtr);
    arrayPtr = FollowLinks(arrayPtr);

    // A read never turns a variable into an array: a scalar or undefined target fails here, before
    // any element is created or trace run.
    if (!IsArray(arrayPtr) || IsUndefined(arrayPtr)) {
        if (leaveErrorMsg) {
            ReportVarError(interp, arrayName, elem, "read", noSuchVar);
        }
        return NULL;
    }

    // A missing element is created undefined so that a read trace has a record to fill in. If it
    // still has no value afterwards, errorReturn gives it up.
    Var *varPtr = ElementOf(iPtr, arrayPtr, elem);
    if (varPtr->tracePtr != NULL || arrayPtr->tracePtr != NULL) {
        const char *msg = RunVarTraces(iPtr, arrayPtr, varPtr, arrayName, elem, KEL_TRACE_READS);
        if (msg != NULL) {
            if (leaveErrorMsg) {
                ReportVarError(interp, arrayName, elem, "read", msg);
            }
            goto errorReturn;
        }
    }
    if (IsScalar(varPtr) && !IsUndefined(varPtr)) {
        return varPtr->value.objPtr;
    }
    if (leaveErrorMsg) {
        ReportVarError(interp, arrayName, elem, "read", IsArray(varPtr) ? isArray : noSuchVar);
    }

errorReturn:
    // Reached by failed traces too, so an element that does have a value is kept.
    if (IsUndefined(varPtr)) {
        ReleaseUnusedVar(varPtr, NULL);
    }
    return NULL;
}

Kel_Obj *KelSetIndexedScalar(Kel_Interp *interp, int localIndex, Kel_Obj *objPtr,
                             int leaveErrorMsg)
{
    Interp *iPtr = (Interp *)interp;
    Var *varPtr = &iPtr->varFramePtr->compiledLocals[localIndex];
    const char *varName = varPtr->name;
    varPtr = FollowLinks(varPtr);

    // A table record with no entry was deleted with its array or namespace and survives only
    // through links. A value stored there could no longer be reached by name.
    if ((varPtr->flags & VAR_IN_HASHTABLE) && varPtr->hPtr == NULL) {
        if (leaveErrorMsg) {
            ReportVarError(interp, varName, NULL, "set",
                           (varPtr->flags & VAR_ARRAY_ELEMENT) ? danglingElement : danglingVar);
        }
        return NULL;
    }
    if (IsArray(varPtr) && !IsUndefined(varPtr)) {
        if (leaveErrorMsg) {
            ReportVarError(interp, varName, NULL, "set", isArray);
        }
        return NULL;
    }

    // The store comes before the write traces, so they see the new value; if one reports an error,
    // NULL is returned but the store is not undone.
    StoreValue(varPtr, objPtr);
    if (varPtr->tracePtr != NULL) {
        const char *msg = RunVarTraces(iPtr, NULL, varPtr, varName, NULL, KEL_TRACE_WRITES);
        if (msg != NULL) {
            if (leaveErrorMsg) {
                ReportVarError(interp, varName, NULL, "set", msg);
            }
            return NULL;
        }
    }
    // A trace may have replaced the value, so the result is what the variable holds now, not
    // objPtr. If a trace unset it, an empty object is returned, as NULL would mean failure.
    if (IsScalar(varPtr) && !IsUndefined(varPtr)) {
        return varPtr->value.objPtr;
    }
    return Kel_NewObj();
}

Kel_Obj *KelSetElementOfIndexedArray(Kel_Interp *interp, int localIndex, Kel_Obj *elemPtr,
                                     Kel_Obj *objPtr, int leaveErrorMsg)
{
    Interp *iPtr = (Interp *)interp;
    Var *arrayPtr = &iPtr->varFramePtr->compiledLocals[localIndex];
    const char *arrayName = arrayPtr->name;
    const char *elem = Kel_GetString(elemPtr);
    arrayPtr = FollowLinks(arrayPtr);
    Var *varPtr = NULL;

    // The first element write turns an undefined variable into an array, reusing a table it still
    // has; a defined scalar is refused below.
    if (IsUndefined(arrayPtr)) {
        if (!IsArray(arrayPtr) || arrayPtr->value.tablePtr == NULL) {
            if (IsScalar(arrayPtr) && arrayPtr->value.objPtr != NULL) {
                Kel_DecrRefCount(arrayPtr->value.objPtr);
            }
            Kel_HashTable *tablePtr = (Kel_HashTable *)Kel_Alloc(sizeof(Kel_HashTable));
            Kel_InitHashTable(tablePtr, KEL_STRING_KEYS);
            arrayPtr->value.tablePtr = tablePtr;
        }
        arrayPtr->flags = (arrayPtr->flags & ~(VAR_SCALAR | VAR_LINK | VAR_UNDEFINED)) | VAR_ARRAY;
    } else if (!IsArray(arrayPtr)) {
        if (leaveErrorMsg) {
            ReportVarError(interp, arrayName, elem, "set", needArray);
        }
        return NULL;
    }

    varPtr = ElementOf(iPtr, arrayPtr, elem);
    if (IsArray(varPtr)) {
        if (leaveErrorMsg) {
            ReportVarError(interp, arrayName, elem, "set", isArray);
        }
        goto errorReturn;
    }

    StoreValue(varPtr, objPtr);
    if (varPtr->tracePtr != NULL || arrayPtr->tracePtr != NULL) {
        const char *msg = RunVarTraces(iPtr, arrayPtr, varPtr, arrayName, elem, KEL_TRACE_WRITES);
        if (msg != NULL) {
            if (leaveErrorMsg) {
                ReportVarError(interp, arrayName, elem, "set", msg);
            }
            goto errorReturn;
        }
    }
    if (IsScalar(varPtr) && !IsUndefined(varPtr)) {
        return varPtr->value.objPtr;
    }
    return Kel_NewObj();

errorReturn:
    // A failed write trace normally leaves the stored element defined, so it stays; only one that
    // the trace has unset is given up.
    if (varPtr != NULL && IsUndefined(varPtr)) {
        ReleaseUnusedVar(varPtr, NULL);
    }
    return NULL;
}
