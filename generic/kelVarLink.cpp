/* Links between variables (behind upvar, global and variable) and the deletion of whole
 * variable tables, arrays and compiled locals with the unset traces that this runs. */
#include "kelInt.h"

#include <cstring>

static inline bool IsUndefined(const Var *varPtr) { return (varPtr->flags & VAR_UNDEFINED) != 0; }

static inline void SetUndefinedScalar(Var *varPtr)
{
    varPtr->flags = (varPtr->flags & ~(VAR_ARRAY | VAR_LINK)) | VAR_SCALAR | VAR_UNDEFINED;
    varPtr->value.objPtr = NULL;
}

/* Frees the trace records of a variable and ends every running walk over it. */
static void FreeTraces(Interp *iPtr, Var *varPtr)
{
    while (varPtr->tracePtr != NULL) {
        VarTrace *tracePtr = varPtr->tracePtr;
        varPtr->tracePtr = tracePtr->nextPtr;
        Kel_Free((char *)tracePtr);
    }
    for (ActiveVarTrace *activePtr = iPtr->activeTracePtr; activePtr != NULL;
         activePtr = activePtr->nextPtr) {
        if (activePtr->varPtr == varPtr) {
            activePtr->nextTracePtr = NULL;
        }
    }
}

/* Releases what a record holds without running traces: used when traces have brought a
 * variable back while it was being deleted. */
static void DiscardContents(Interp *iPtr, Var *varPtr)
{
    FreeTraces(iPtr, varPtr);
    if (varPtr->flags & VAR_LINK) {
        Var *linkPtr = varPtr->value.linkPtr;
        linkPtr->refCount--;
        ReleaseUnusedVar(linkPtr, NULL);
    } else if (varPtr->flags & VAR_ARRAY) {
        if (varPtr->value.tablePtr != NULL) {
            DeleteArrayElements(iPtr, "", varPtr, 0);
        }
    } else if (varPtr->value.objPtr != NULL) {
        Kel_DecrRefCount(varPtr->value.objPtr);
    }
    SetUndefinedScalar(varPtr);
}

void DeleteSearches(Var *arrayVarPtr)
{
    while (arrayVarPtr->searchPtr != NULL) {
        ArraySearch *searchPtr = arrayVarPtr->searchPtr;
        arrayVarPtr->searchPtr = searchPtr->nextPtr;
        Kel_Free((char *)searchPtr);
    }
}

/* The entry at the head of the first non-empty bucket at or after *indexPtr, which is left
 * at that bucket, or NULL when the table is empty. Walks that delete entry after entry
 * resume where they were instead of scanning from the first bucket each time; entries
 * that traces add behind the cursor are found by starting over. */
static Kel_HashEntry *FirstEntryFrom(Kel_HashTable *tablePtr, int *indexPtr)
{
    if (tablePtr->numEntries <= 0) {
        return NULL;
    }
    for (;;) {
        for (; *indexPtr < tablePtr->numBuckets; ++*indexPtr) {
            if (tablePtr->buckets[*indexPtr] != NULL) {
                return tablePtr->buckets[*indexPtr];
            }
        }
        *indexPtr = 0;
    }
}

void DeleteArrayElements(Interp *iPtr, const char *arrayName, Var *varPtr, int flags)
{
    DeleteSearches(varPtr);
    Kel_HashTable *tablePtr = varPtr->value.tablePtr;
    Kel_DString elemName;
    Kel_DStringInit(&elemName);

    /* Entries are taken one at a time, so traces that touch the table cannot upset a walk. */
    int index = 0;
    for (Kel_HashEntry *hPtr = FirstEntryFrom(tablePtr, &index); hPtr != NULL;
         hPtr = FirstEntryFrom(tablePtr, &index)) {
        Var *elPtr = (Var *)Kel_GetHashValue(hPtr);
        Kel_DStringSetLength(&elemName, 0);
        Kel_DStringAppend(&elemName, Kel_GetHashKey(tablePtr, hPtr), -1);
        Kel_DeleteHashEntry(hPtr);

        elPtr->refCount++;
        if ((elPtr->flags & VAR_SCALAR) && elPtr->value.objPtr != NULL) {
            Kel_DecrRefCount(elPtr->value.objPtr);
            elPtr->value.objPtr = NULL;
        }
        elPtr->hPtr = NULL;
        if (elPtr->flags & VAR_SCALAR) {
            /* Through a link, a trace sees the element gone, not a scalar without a value. */
            SetUndefinedScalar(elPtr);
        }
        if (elPtr->tracePtr != NULL) {
            elPtr->flags &= ~VAR_TRACE_ACTIVE;
            RunVarTraces(iPtr, NULL, elPtr, arrayName, Kel_DStringValue(&elemName), flags);
            FreeTraces(iPtr, elPtr);
        }
        if (!IsUndefined(elPtr) || elPtr->tracePtr != NULL) {
            DiscardContents(iPtr, elPtr);
        }
        SetUndefinedScalar(elPtr);
        elPtr->refCount--;
        if (elPtr->refCount == 0) {
            Kel_Free((char *)elPtr);
        }
    }
    Kel_DStringFree(&elemName);
    Kel_DeleteHashTable(tablePtr);
    Kel_Free((char *)tablePtr);
    varPtr->value.tablePtr = NULL;
}

/* Drops a link's hold on its target; frees a target that nothing uses any more, unless it
 * sits in the table being deleted (it is handled in its own turn). */
static void DropLinkTarget(Var *linkPtr, Kel_HashTable *tablePtr)
{
    linkPtr->refCount--;
    if (linkPtr->refCount == 0 && IsUndefined(linkPtr) && linkPtr->tracePtr == NULL &&
        (linkPtr->flags & VAR_IN_HASHTABLE)) {
        KelVarTablesChanged();
        if (linkPtr->hPtr == NULL) {
            Kel_Free((char *)linkPtr);
        } else if (linkPtr->hPtr->tablePtr != tablePtr) {
            Kel_DeleteHashEntry(linkPtr->hPtr);
            Kel_Free((char *)linkPtr);
        }
    }
}

/* Deletes the contents of one variable of a table or of a compiled local: traces first, then
 * the array elements or the value. Traces run while the variable still holds its value. */
static void DeleteOneVar(Interp *iPtr, Var *varPtr, const char *traceName, const char *arrayName,
                         Kel_HashTable *tablePtr, int flags)
{
    if (varPtr->flags & VAR_LINK) {
        Var *linkPtr = varPtr->value.linkPtr;
        SetUndefinedScalar(varPtr);
        DropLinkTarget(linkPtr, tablePtr);
    }
    if (varPtr->tracePtr != NULL) {
        RunVarTraces(iPtr, NULL, varPtr, traceName, NULL, flags);
        FreeTraces(iPtr, varPtr);
    }

    /* Detach the contents first, so that element traces see the variable already gone. */
    Var dummyVar = *varPtr;
    varPtr->flags = (varPtr->flags & ~(VAR_ARRAY | VAR_LINK)) | VAR_SCALAR | VAR_UNDEFINED;
    varPtr->value.objPtr = NULL;
    varPtr->searchPtr = NULL;
    if ((dummyVar.flags & VAR_ARRAY) && dummyVar.value.tablePtr != NULL) {
        DeleteArrayElements(iPtr, arrayName, &dummyVar, flags);
    } else if ((dummyVar.flags & VAR_LINK) && dummyVar.value.linkPtr != NULL) {
        dummyVar.value.linkPtr->refCount--;
        ReleaseUnusedVar(dummyVar.value.linkPtr, NULL);
    } else if ((dummyVar.flags & VAR_SCALAR) && dummyVar.value.objPtr != NULL) {
        Kel_DecrRefCount(dummyVar.value.objPtr);
    }

    /* Anything the element traces brought back goes without further traces. */
    if (!IsUndefined(varPtr) || varPtr->tracePtr != NULL) {
        DiscardContents(iPtr, varPtr);
    }
    SetUndefinedScalar(varPtr);
    if (varPtr->flags & VAR_NAMESPACE_VAR) {
        varPtr->flags &= ~VAR_NAMESPACE_VAR;
        varPtr->refCount--;
    }
}

void KelDeleteVars(Interp *iPtr, Kel_HashTable *tablePtr)
{
    KelVarTablesChanged();
    Kel_Interp *interp = (Kel_Interp *)iPtr;
    Namespace *currNsPtr = (Namespace *)Kel_GetCurrentNamespace(interp);
    int flags = KEL_TRACE_UNSETS;
    if (iPtr->globalNsPtr != NULL && tablePtr == &iPtr->globalNsPtr->varTable) {
        flags |= KEL_INTERP_DESTROYED | KEL_GLOBAL_ONLY;
    } else if (currNsPtr != NULL && tablePtr == &currNsPtr->varTable) {
        flags |= KEL_NAMESPACE_ONLY;
    }

    Kel_DString key;
    Kel_DStringInit(&key);
    int index = 0;
    for (Kel_HashEntry *hPtr = FirstEntryFrom(tablePtr, &index); hPtr != NULL;
         hPtr = FirstEntryFrom(tablePtr, &index)) {
        Var *varPtr = (Var *)Kel_GetHashValue(hPtr);
        varPtr->refCount++;

        Kel_DStringSetLength(&key, 0);
        Kel_DStringAppend(&key, Kel_GetHashKey(tablePtr, hPtr), -1);
        Kel_Obj *fullNamePtr = NULL;
        if (varPtr->tracePtr != NULL) {
            fullNamePtr = Kel_NewObj();
            Kel_IncrRefCount(fullNamePtr);
            Kel_GetVariableFullName(interp, (Kel_Var)varPtr, fullNamePtr);
        }
        DeleteOneVar(iPtr, varPtr,
                     (fullNamePtr != NULL) ? Kel_GetString(fullNamePtr) : Kel_DStringValue(&key),
                     Kel_DStringValue(&key), tablePtr, flags);
        if (fullNamePtr != NULL) {
            Kel_DecrRefCount(fullNamePtr);
        }

        /* The entry goes now; a link that still holds the record sees it dangling. */
        if (varPtr->hPtr != NULL) {
            Kel_DeleteHashEntry(varPtr->hPtr);
            varPtr->hPtr = NULL;
        }
        varPtr->refCount--;
        if (varPtr->refCount == 0) {
            Kel_Free((char *)varPtr);
        }
    }
    Kel_DStringFree(&key);
    Kel_DeleteHashTable(tablePtr);
}

void KelDeleteCompiledLocalVars(Interp *iPtr, CallFrame *framePtr)
{
    int numLocals = framePtr->numCompiledLocals;
    Var *varPtr = framePtr->compiledLocals;
    for (int i = 0; i < numLocals; i++, varPtr++) {
        /* A plain scalar (no link, array, namespace tie or trace) only drops its value. */
        if ((varPtr->flags & (VAR_LINK | VAR_ARRAY | VAR_NAMESPACE_VAR)) == 0 &&
            varPtr->tracePtr == NULL) {
            Kel_Obj *valuePtr = (varPtr->flags & VAR_SCALAR) ? varPtr->value.objPtr : NULL;
            varPtr->searchPtr = NULL;
            SetUndefinedScalar(varPtr);
            if (valuePtr != NULL) {
                Kel_DecrRefCount(valuePtr);
            }
            continue;
        }
        const char *name = (varPtr->name != NULL) ? varPtr->name : "";
        DeleteOneVar(iPtr, varPtr, name, name, NULL, KEL_TRACE_UNSETS);
    }
}

/* ---------------------------------------------------------------- links */

void Kel_GetVariableFullName(Kel_Interp *interp, Kel_Var variable, Kel_Obj *objPtr)
{
    Var *varPtr = (Var *)variable;
    if (varPtr == NULL || (varPtr->flags & VAR_ARRAY_ELEMENT)) {
        return;
    }
    Namespace *nsPtr = varPtr->nsPtr;
    if (nsPtr != NULL) {
        Kel_AppendToObj(objPtr, nsPtr->fullName, -1);
        if (nsPtr != ((Interp *)interp)->globalNsPtr) {
            Kel_AppendToObj(objPtr, "::", 2);
        }
    }
    if (varPtr->name != NULL) {
        Kel_AppendToObj(objPtr, varPtr->name, -1);
    } else if (varPtr->hPtr != NULL) {
        Kel_AppendToObj(objPtr, Kel_GetHashKey(varPtr->hPtr->tablePtr, varPtr->hPtr), -1);
    }
}

int LinkToOtherVar(Interp *iPtr, CallFrame *framePtr, const char *otherP1, const char *otherP2,
                   int otherFlags, const char *myName, int myFlags)
{
    Kel_Interp *interp = (Kel_Interp *)iPtr;
    CallFrame *varFramePtr = iPtr->varFramePtr;

    /* The other variable is found in the target frame (unless it is a namespace's). */
    if (!(otherFlags & KEL_NAMESPACE_ONLY)) {
        iPtr->varFramePtr = framePtr;
    }
    Var *arrayPtr;
    Var *otherPtr = KelLookupVar(interp, otherP1, otherP2, otherFlags | KEL_LEAVE_ERR_MSG,
                                 "access", 1, 1, &arrayPtr);
    if (!(otherFlags & KEL_NAMESPACE_ONLY)) {
        iPtr->varFramePtr = varFramePtr;
    }
    if (otherPtr == NULL) {
        return KEL_ERROR;
    }

    Var *varPtr;
    bool existed;
    if ((myFlags & (KEL_GLOBAL_ONLY | KEL_NAMESPACE_ONLY)) || varFramePtr == NULL ||
        !varFramePtr->isProcCallFrame || strstr(myName, "::") != NULL) {
        Namespace *nsPtr, *altNsPtr, *dummyNsPtr;
        const char *tail;
        KelGetNamespaceForQualName(interp, myName, NULL, myFlags, &nsPtr, &altNsPtr, &dummyNsPtr,
                                   &tail);
        if (nsPtr == NULL) {
            nsPtr = altNsPtr;
        }
        if (nsPtr == NULL || tail == NULL) {
            Kel_AppendResult(interp, "bad variable name \"", myName, "\": unknown namespace",
                             (char *)NULL);
            return KEL_ERROR;
        }
        /* A namespace variable must not refer to a procedure's shorter-lived local. */
        Var *holderPtr = (arrayPtr != NULL) ? arrayPtr : otherPtr;
        if (holderPtr->nsPtr == NULL) {
            Kel_AppendResult(interp, "bad variable name \"", myName,
                             "\": upvar won't create namespace variable that refers to "
                             "procedure variable",
                             (char *)NULL);
            return KEL_ERROR;
        }
        int isNew;
        Kel_HashEntry *hPtr = Kel_CreateHashEntry(&nsPtr->varTable, tail, &isNew);
        if (isNew) {
            varPtr = (Var *)Kel_Alloc(sizeof(Var));
            memset(varPtr, 0, sizeof(Var));
            varPtr->flags = VAR_SCALAR | VAR_UNDEFINED | VAR_IN_HASHTABLE;
            Kel_SetHashValue(hPtr, varPtr);
            varPtr->hPtr = hPtr;
            varPtr->nsPtr = nsPtr;
        } else {
            varPtr = (Var *)Kel_GetHashValue(hPtr);
        }
        existed = !isNew;
    } else {
        varPtr = NULL;
        existed = true;
        /* Compiled locals of the running procedure first. */
        Proc *procPtr = varFramePtr->procPtr;
        CompiledLocal *localPtr = (procPtr != NULL) ? procPtr->firstLocalPtr : NULL;
        size_t nameLength = strlen(myName);
        for (int i = 0; i < varFramePtr->numCompiledLocals; i++) {
            Var *localVarPtr = &varFramePtr->compiledLocals[i];
            bool temporary = (localPtr != NULL) && (localPtr->flags & VAR_TEMPORARY);
            const char *localName = localVarPtr->name;
            if (!temporary && localName != NULL && localName[0] == myName[0] &&
                strlen(localName) == nameLength && strcmp(localName, myName) == 0) {
                varPtr = localVarPtr;
                break;
            }
            if (localPtr != NULL) {
                localPtr = localPtr->nextPtr;
            }
        }
        if (varPtr == NULL) {
            Kel_HashTable *tablePtr = varFramePtr->varTablePtr;
            if (tablePtr == NULL) {
                tablePtr = (Kel_HashTable *)Kel_Alloc(sizeof(Kel_HashTable));
                Kel_InitHashTable(tablePtr, KEL_STRING_KEYS);
                varFramePtr->varTablePtr = tablePtr;
            }
            int isNew;
            Kel_HashEntry *hPtr = Kel_CreateHashEntry(tablePtr, myName, &isNew);
            if (isNew) {
                varPtr = (Var *)Kel_Alloc(sizeof(Var));
                memset(varPtr, 0, sizeof(Var));
                varPtr->flags = VAR_SCALAR | VAR_UNDEFINED | VAR_IN_HASHTABLE;
                Kel_SetHashValue(hPtr, varPtr);
                varPtr->hPtr = hPtr;
                varPtr->nsPtr = varFramePtr->nsPtr;
            } else {
                varPtr = (Var *)Kel_GetHashValue(hPtr);
            }
            existed = !isNew;
        }
    }

    if (existed) {
        if (varPtr == otherPtr) {
            Kel_SetResult(interp, (char *)"can't upvar from variable to itself", KEL_STATIC);
            return KEL_ERROR;
        }
        if (varPtr->flags & VAR_LINK) {
            Var *linkPtr = varPtr->value.linkPtr;
            if (linkPtr == otherPtr) {
                return KEL_OK;
            }
            linkPtr->refCount--;
            ReleaseUnusedVar(linkPtr, NULL);
        } else if (!IsUndefined(varPtr)) {
            Kel_AppendResult(interp, "variable \"", myName, "\" already exists", (char *)NULL);
            return KEL_ERROR;
        } else if (varPtr->tracePtr != NULL) {
            Kel_AppendResult(interp, "variable \"", myName, "\" has traces: can't use for upvar",
                             (char *)NULL);
            return KEL_ERROR;
        }
    }
    varPtr->flags = (varPtr->flags & ~(VAR_SCALAR | VAR_ARRAY | VAR_UNDEFINED)) | VAR_LINK;
    varPtr->value.linkPtr = otherPtr;
    otherPtr->refCount++;
    return KEL_OK;
}

int Kel_UpVar(Kel_Interp *interp, const char *frameName, const char *varName,
              const char *localName, int flags)
{
    /* An element reference a(b) is split into array and element (a copy, not the caller's). */
    Kel_DString nameCopy;
    Kel_DStringInit(&nameCopy);
    const char *part1 = varName;
    const char *part2 = NULL;
    size_t length = strlen(varName);
    const char *openParen = strchr(varName, '(');
    if (openParen != NULL && length > 0 && varName[length - 1] == ')') {
        Kel_DStringAppend(&nameCopy, varName, (int)length);
        char *copy = Kel_DStringValue(&nameCopy);
        size_t parenIndex = (size_t)(openParen - varName);
        copy[parenIndex] = '\0';
        copy[length - 1] = '\0';
        part1 = copy;
        part2 = copy + parenIndex + 1;
    }
    int result = Kel_UpVar2(interp, frameName, part1, part2, localName, flags);
    Kel_DStringFree(&nameCopy);
    return result;
}

int Kel_UpVar2(Kel_Interp *interp, const char *frameName, const char *part1, const char *part2,
               const char *localName, int flags)
{
    CallFrame *framePtr;
    if (KelGetFrame(interp, frameName, &framePtr) == -1) {
        return KEL_ERROR;
    }
    return LinkToOtherVar((Interp *)interp, framePtr, part1, part2, 0, localName, flags);
}
