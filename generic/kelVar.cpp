/* Variables: finding and creating them by name, reading, writing, appending and unsetting
 * them, and the error messages of every variable operation. */
#include "kelInt.h"

#include <atomic>
#include <cstring>

/* Reasons that end variable error messages. */
static const char noSuchVar[] = "no such variable";
static const char isArray[] = "variable is array";
static const char needArray[] = "variable isn't array";
static const char noSuchElement[] = "no such element in array";
static const char danglingElement[] = "upvar refers to element in deleted array";
static const char danglingVar[] = "upvar refers to variable in deleted namespace";
static const char badNamespace[] = "parent namespace doesn't exist";
static const char missingName[] = "missing variable name";

static Var *NewVarRecord()
{
    Var *varPtr = (Var *)Kel_Alloc(sizeof(Var));
    memset(varPtr, 0, sizeof(Var));
    varPtr->flags = VAR_SCALAR | VAR_UNDEFINED | VAR_IN_HASHTABLE;
    return varPtr;
}

static inline bool IsUndefined(const Var *varPtr) { return (varPtr->flags & VAR_UNDEFINED) != 0; }
static inline bool IsScalar(const Var *varPtr) { return (varPtr->flags & VAR_SCALAR) != 0; }
static inline bool IsArray(const Var *varPtr) { return (varPtr->flags & VAR_ARRAY) != 0; }
static inline bool IsLink(const Var *varPtr) { return (varPtr->flags & VAR_LINK) != 0; }

static inline void SetDefinedScalar(Var *varPtr)
{
    varPtr->flags = (varPtr->flags & ~(VAR_ARRAY | VAR_LINK | VAR_UNDEFINED)) | VAR_SCALAR;
}

/* Turns an undefined variable into a defined, empty array. */
static void MakeEmptyArray(Var *varPtr)
{
    if (!IsArray(varPtr) || varPtr->value.tablePtr == NULL) {
        if (IsScalar(varPtr) && varPtr->value.objPtr != NULL) {
            Kel_DecrRefCount(varPtr->value.objPtr);
        }
        Kel_HashTable *tablePtr = (Kel_HashTable *)Kel_Alloc(sizeof(Kel_HashTable));
        Kel_InitHashTable(tablePtr, KEL_STRING_KEYS);
        varPtr->value.tablePtr = tablePtr;
    }
    varPtr->flags = (varPtr->flags & ~(VAR_SCALAR | VAR_LINK | VAR_UNDEFINED)) | VAR_ARRAY;
}

/* Counts the times a variable of a table may have left it or been freed (any table, any
 * thread): a name that keeps the variable it found holds while the count is the same. */
static std::atomic<unsigned long> varTableEpoch{1};

void KelVarTablesChanged(void) { varTableEpoch.fetch_add(1, std::memory_order_relaxed); }

/* Counts the procedure records freed: a name that keeps a compiled local by procedure holds
 * while the count is the same (the address may come back for another procedure). */
static std::atomic<unsigned long> procEpoch{1};

void KelProcFreed(void) { procEpoch.fetch_add(1, std::memory_order_relaxed); }

/* A kept compiled local: its index in the low bits, the procedure epoch above them. */
static const int LOCAL_INDEX_BITS = 20;

void ReleaseUnusedVar(Var *varPtr, Var *arrayPtr)
{
    if (IsUndefined(varPtr) && varPtr->refCount == 0 && varPtr->tracePtr == NULL &&
        (varPtr->flags & VAR_IN_HASHTABLE)) {
        KelVarTablesChanged();
        if (varPtr->hPtr != NULL) {
            Kel_DeleteHashEntry(varPtr->hPtr);
        }
        Kel_Free((char *)varPtr);
    }
    if (arrayPtr != NULL && IsUndefined(arrayPtr) && arrayPtr->refCount == 0 &&
        arrayPtr->tracePtr == NULL && (arrayPtr->flags & VAR_IN_HASHTABLE)) {
        KelVarTablesChanged();
        if (arrayPtr->hPtr != NULL) {
            Kel_DeleteHashEntry(arrayPtr->hPtr);
        }
        Kel_Free((char *)arrayPtr);
    }
}

void ReportVarError(Kel_Interp *interp, const char *part1, const char *part2,
                    const char *operation, const char *reason)
{
    /* The reason may live in the result itself (a trace's message): keep a copy. */
    Kel_DString reasonCopy;
    Kel_DStringInit(&reasonCopy);
    Kel_DStringAppend(&reasonCopy, reason, -1);
    Kel_DString nameCopy;
    Kel_DStringInit(&nameCopy);
    Kel_DStringAppend(&nameCopy, part1, -1);
    if (part2 != NULL) {
        Kel_DStringAppend(&nameCopy, "(", 1);
        Kel_DStringAppend(&nameCopy, part2, -1);
        Kel_DStringAppend(&nameCopy, ")", 1);
    }
    Kel_ResetResult(interp);
    Kel_AppendResult(interp, "can't ", operation, " \"", Kel_DStringValue(&nameCopy), "\": ",
                     Kel_DStringValue(&reasonCopy), (char *)NULL);
    Kel_DStringFree(&nameCopy);
    Kel_DStringFree(&reasonCopy);
}

/* Finds the compiled local of the running procedure that has this name, or NULL. */
static Var *FindCompiledLocal(CallFrame *framePtr, const char *name, size_t nameLength)
{
    Proc *procPtr = framePtr->procPtr;
    CompiledLocal *localPtr = (procPtr != NULL) ? procPtr->firstLocalPtr : NULL;
    Var *localVarPtr = framePtr->compiledLocals;
    int numLocals = framePtr->numCompiledLocals;
    int i = 0;
    /* While the procedure's records last, their lengths rule most names out at once. */
    for (; i < numLocals && localPtr != NULL; i++, localVarPtr++, localPtr = localPtr->nextPtr) {
        if ((size_t)localPtr->nameLength != nameLength || (localPtr->flags & VAR_TEMPORARY)) {
            continue;
        }
        const char *localName = localVarPtr->name;
        if (localName != NULL && localName[0] == name[0] && strcmp(localName, name) == 0) {
            return localVarPtr;
        }
    }
    for (; i < numLocals; i++, localVarPtr++) {
        const char *localName = localVarPtr->name;
        if (localName != NULL && localName[0] == name[0] && strlen(localName) == nameLength &&
            strcmp(localName, name) == 0) {
            return localVarPtr;
        }
    }
    return NULL;
}

/* Finds (or creates) a procedure local by name in a frame's run-time table. */
static Var *FindFrameTableVar(CallFrame *framePtr, const char *name, int create,
                              Namespace *nsPtr, bool *newPtr)
{
    *newPtr = false;
    Kel_HashTable *tablePtr = framePtr->varTablePtr;
    if (!create) {
        if (tablePtr == NULL) {
            return NULL;
        }
        Kel_HashEntry *hPtr = Kel_FindHashEntry(tablePtr, name);
        return (hPtr != NULL) ? (Var *)Kel_GetHashValue(hPtr) : NULL;
    }
    if (tablePtr == NULL) {
        tablePtr = (Kel_HashTable *)Kel_Alloc(sizeof(Kel_HashTable));
        Kel_InitHashTable(tablePtr, KEL_STRING_KEYS);
        framePtr->varTablePtr = tablePtr;
    }
    int isNew;
    Kel_HashEntry *hPtr = Kel_CreateHashEntry(tablePtr, name, &isNew);
    if (!isNew) {
        return (Var *)Kel_GetHashValue(hPtr);
    }
    Var *varPtr = NewVarRecord();
    Kel_SetHashValue(hPtr, varPtr);
    varPtr->hPtr = hPtr;
    varPtr->nsPtr = nsPtr;
    *newPtr = true;
    return varPtr;
}

/* KelLookupVar; when a simple name (no "(" or "::", not empty) found (or made) a local of a
 * procedure frame, that record (before links are followed) comes back through
 * frameVarPtrPtr, else NULL; *localIndexPtr is its index among the compiled locals, or -1
 * for a variable of the frame's run-time table. */
static Var *LookupVar(Kel_Interp *interp, const char *part1, const char *part2, int flags,
                      const char *msg, int createPart1, int createPart2, Var **arrayPtrPtr,
                      Var **frameVarPtrPtr, int *localIndexPtr)
{
    Interp *iPtr = (Interp *)interp;
    *frameVarPtrPtr = NULL;
    *localIndexPtr = -1;
    CallFrame *varFramePtr = iPtr->varFramePtr;
    const char *errMsg = NULL;
    const char *elName = part2;
    Var *varPtr = NULL;
    Namespace *varNsPtr = NULL;

    *arrayPtrPtr = NULL;

    /* A name of the form a(b) names an element; split a copy, never the caller's text. One
     * pass finds the first "(", the length and whether a "::" comes before the "(" or at all. */
    Kel_DString nameCopy;
    bool haveCopy = false;
    const char *openParen = NULL;
    bool qualifiedBeforeParen = false;
    bool qualified = false;
    const char *scan = part1;
    for (; *scan != '\0'; scan++) {
        if (*scan == ':' && scan[1] == ':') {
            qualified = true;
            if (openParen == NULL) {
                qualifiedBeforeParen = true;
            }
        } else if (*scan == '(' && openParen == NULL) {
            openParen = scan;
        }
    }
    size_t part1Length = (size_t)(scan - part1);
    if (openParen != NULL) {
        size_t length = part1Length;
        if (part1[length - 1] == ')') {
            if (part2 != NULL) {
                if (flags & KEL_LEAVE_ERR_MSG) {
                    ReportVarError(interp, part1, part2, msg, needArray);
                }
                return NULL;
            }
            Kel_DStringInit(&nameCopy);
            haveCopy = true;
            Kel_DStringAppend(&nameCopy, part1, (int)length);
            char *copy = Kel_DStringValue(&nameCopy);
            size_t parenIndex = (size_t)(openParen - part1);
            copy[parenIndex] = '\0';
            copy[length - 1] = '\0';
            elName = copy + parenIndex + 1;
            part1 = copy;
            part1Length = parenIndex;
            qualified = qualifiedBeforeParen;
        }
    }

    /* Resolvers of the context namespace and of the interpreter come first. */
    Namespace *cxtNsPtr = ((flags & KEL_GLOBAL_ONLY) || varFramePtr == NULL)
                              ? iPtr->globalNsPtr
                              : varFramePtr->nsPtr;
    if (cxtNsPtr->varResProc != NULL || iPtr->resolverPtr != NULL) {
        Kel_Var var = NULL;
        int result = KEL_CONTINUE;
        if (cxtNsPtr->varResProc != NULL) {
            result = cxtNsPtr->varResProc(interp, part1, (Kel_Namespace *)cxtNsPtr, flags, &var);
        }
        for (ResolverScheme *resPtr = iPtr->resolverPtr; result == KEL_CONTINUE && resPtr != NULL;
             resPtr = resPtr->nextPtr) {
            if (resPtr->varResProc != NULL) {
                result = resPtr->varResProc(interp, part1, (Kel_Namespace *)cxtNsPtr, flags, &var);
            }
        }
        if (result == KEL_OK) {
            varPtr = (Var *)var;
            goto lookupElement;
        }
        if (result != KEL_CONTINUE) {
            if (haveCopy) {
                Kel_DStringFree(&nameCopy);
            }
            return NULL;
        }
    }

    if ((flags & (KEL_GLOBAL_ONLY | KEL_NAMESPACE_ONLY)) || varFramePtr == NULL ||
        !varFramePtr->isProcCallFrame || qualified) {
        /* A namespace variable. */
        varPtr = (Var *)Kel_FindNamespaceVar(interp, part1, NULL, flags & ~KEL_LEAVE_ERR_MSG);
        if (varPtr != NULL) {
            varNsPtr = varPtr->nsPtr;
        } else if (createPart1) {
            Namespace *dummy1Ptr, *dummy2Ptr;
            const char *tail;
            KelGetNamespaceForQualName(interp, part1, NULL, flags, &varNsPtr, &dummy1Ptr,
                                       &dummy2Ptr, &tail);
            if (varNsPtr == NULL) {
                errMsg = badNamespace;
                goto done;
            }
            if (tail == NULL || *tail == '\0') {
                errMsg = missingName;
                goto done;
            }
            int isNew;
            Kel_HashEntry *hPtr = Kel_CreateHashEntry(&varNsPtr->varTable, tail, &isNew);
            varPtr = NewVarRecord();
            Kel_SetHashValue(hPtr, varPtr);
            varPtr->hPtr = hPtr;
            varPtr->nsPtr = varNsPtr;
        } else {
            errMsg = noSuchVar;
            goto done;
        }
    } else {
        /* A procedure local: compiled locals first, then the frame's run-time table. */
        bool simple = !haveCopy && !qualified && openParen == NULL && part1Length > 0;
        varPtr = FindCompiledLocal(varFramePtr, part1, part1Length);
        if (varPtr != NULL) {
            if (simple) {
                *frameVarPtrPtr = varPtr;
                *localIndexPtr = (int)(varPtr - varFramePtr->compiledLocals);
            }
        } else {
            bool isNew;
            varPtr = FindFrameTableVar(varFramePtr, part1, createPart1, NULL, &isNew);
            if (varPtr == NULL) {
                errMsg = noSuchVar;
                goto done;
            }
            if (simple) {
                *frameVarPtrPtr = varPtr;
            }
        }
    }

lookupElement:
    while (IsLink(varPtr)) {
        varPtr = varPtr->value.linkPtr;
    }
    if (elName == NULL) {
        goto done;
    }

    if (IsUndefined(varPtr) && !(varPtr->flags & VAR_ARRAY_ELEMENT)) {
        if (!createPart1) {
            errMsg = noSuchVar;
            goto done;
        }
        if ((varPtr->flags & VAR_IN_HASHTABLE) && varPtr->hPtr == NULL) {
            errMsg = danglingVar;
            goto done;
        }
        MakeEmptyArray(varPtr);
    } else if (!IsArray(varPtr)) {
        errMsg = needArray;
        goto done;
    }
    *arrayPtrPtr = varPtr;
    {
        Var *arrayPtr = varPtr;
        Kel_HashEntry *hPtr;
        if (createPart2) {
            int isNew;
            hPtr = Kel_CreateHashEntry(arrayPtr->value.tablePtr, elName, &isNew);
            if (isNew) {
                if (arrayPtr->searchPtr != NULL) {
                    DeleteSearches(arrayPtr);
                }
                Var *elemPtr = NewVarRecord();
                Kel_SetHashValue(hPtr, elemPtr);
                elemPtr->hPtr = hPtr;
                elemPtr->nsPtr = varNsPtr;
                elemPtr->flags |= VAR_ARRAY_ELEMENT;
            }
        } else {
            hPtr = Kel_FindHashEntry(arrayPtr->value.tablePtr, elName);
            if (hPtr == NULL) {
                errMsg = noSuchElement;
                goto done;
            }
        }
        varPtr = (Var *)Kel_GetHashValue(hPtr);
    }

done:
    if (errMsg != NULL) {
        if (flags & KEL_LEAVE_ERR_MSG) {
            ReportVarError(interp, part1, elName, msg, errMsg);
        }
        varPtr = NULL;
    }
    if (haveCopy) {
        Kel_DStringFree(&nameCopy);
    }
    return varPtr;
}

Var *KelLookupVar(Kel_Interp *interp, const char *part1, const char *part2, int flags,
                  const char *msg, int createPart1, int createPart2, Var **arrayPtrPtr)
{
    Var *frameVarPtr;
    int localIndex;
    return LookupVar(interp, part1, part2, flags, msg, createPart1, createPart2, arrayPtrPtr,
                     &frameVarPtr, &localIndex);
}

/* ---------------------------------------------------------------- names that keep their variable */

/* Name values that keep the local they found in a procedure frame. Only simple names (no
 * "(" or "::", not empty) looked up without namespace flags and without resolvers qualify.
 *
 * "frameVarName": a variable of a frame's run-time table, with the epoch it was found in.
 * While no table variable was removed or freed since, the record is alive and still in its
 * table; when that table is the current frame's, the name finds it again.
 *
 * "localVarName": a compiled local, by procedure, index and procedure epoch. While no
 * procedure was freed since, a frame that runs that procedure runs the same one, whose locals
 * only ever grow at the end: the look-up would find the same index. */
static Kel_ObjType frameVarNameType = {
    "frameVarName",
    NULL, /* nothing to free: the record belongs to its table */
    NULL, /* a copy keeps the same answer */
    NULL, /* the value keeps its string form */
    NULL,
};

static Kel_ObjType localVarNameType = {
    "localVarName",
    NULL,
    NULL,
    NULL,
    NULL,
};

/* The variable a name value kept, or NULL when the name must be looked up. */
static inline Var *KeptFrameVar(Interp *iPtr, Kel_Obj *namePtr, int flags)
{
    const Kel_ObjType *typePtr = namePtr->typePtr;
    if ((typePtr != &localVarNameType && typePtr != &frameVarNameType) ||
        (flags & (KEL_GLOBAL_ONLY | KEL_NAMESPACE_ONLY))) {
        return NULL;
    }
    CallFrame *framePtr = iPtr->varFramePtr;
    if (framePtr == NULL || !framePtr->isProcCallFrame || iPtr->resolverPtr != NULL ||
        framePtr->nsPtr->varResProc != NULL) {
        return NULL;
    }
    Var *varPtr;
    if (typePtr == &localVarNameType) {
        unsigned long kept = (unsigned long)namePtr->internalRep.twoPtrValue.ptr2;
        unsigned long index = kept & ((1UL << LOCAL_INDEX_BITS) - 1);
        if (framePtr->procPtr != namePtr->internalRep.twoPtrValue.ptr1 ||
            (kept >> LOCAL_INDEX_BITS) != procEpoch.load(std::memory_order_relaxed) ||
            index >= (unsigned long)framePtr->numCompiledLocals) {
            return NULL;
        }
        return &framePtr->compiledLocals[index];
    }
    if ((unsigned long)namePtr->internalRep.twoPtrValue.ptr2 !=
        varTableEpoch.load(std::memory_order_relaxed)) {
        return NULL;
    }
    varPtr = (Var *)namePtr->internalRep.twoPtrValue.ptr1;
    if (varPtr->hPtr == NULL || varPtr->hPtr->tablePtr != framePtr->varTablePtr) {
        return NULL;
    }
    return varPtr;
}

/* The variable a name value kept, when it is a defined scalar without traces, not an array
 * element and not dangling: one whose writes are only the new value. NULL otherwise. */
static Var *KeptPlainScalar(Kel_Interp *interp, Kel_Obj *namePtr)
{
    Var *varPtr = KeptFrameVar((Interp *)interp, namePtr, 0);
    if (varPtr == NULL) {
        return NULL;
    }
    while (IsLink(varPtr)) {
        varPtr = varPtr->value.linkPtr;
    }
    if ((varPtr->flags & (VAR_SCALAR | VAR_ARRAY | VAR_LINK | VAR_UNDEFINED | VAR_ARRAY_ELEMENT |
                          VAR_TRACE_ACTIVE)) != VAR_SCALAR ||
        varPtr->tracePtr != NULL || varPtr->value.objPtr == NULL ||
        ((varPtr->flags & VAR_IN_HASHTABLE) && varPtr->hPtr == NULL)) {
        return NULL;
    }
    return varPtr;
}

static Kel_Obj *UnsharedValue(Var *varPtr);

Kel_Obj *KelAppendToKeptScalar(Kel_Interp *interp, Kel_Obj *namePtr, int objc,
                               Kel_Obj *const objv[])
{
    Var *varPtr = KeptPlainScalar(interp, namePtr);
    if (varPtr == NULL) {
        return NULL;
    }
    for (int i = 0; i < objc; i++) {
        int length;
        const char *bytes = Kel_GetStringFromObj(objv[i], &length);
        Kel_AppendToObj(UnsharedValue(varPtr), bytes, length);
    }
    return varPtr->value.objPtr;
}

Kel_Obj *KelKeptUnsharedScalarValue(Kel_Interp *interp, Kel_Obj *namePtr)
{
    Var *varPtr = KeptPlainScalar(interp, namePtr);
    if (varPtr == NULL) {
        return NULL;
    }
    Kel_Obj *valuePtr = varPtr->value.objPtr;
    return valuePtr->refCount == 1 ? valuePtr : NULL;
}

/* Looks a name value up as KelLookupVar does, and keeps a frame-table variable it finds in
 * the value when the value has no other form. */
static Var *LookupVarObj(Kel_Interp *interp, Kel_Obj *part1Ptr, const char *part1,
                         const char *part2, int flags, const char *msg, int create,
                         Var **arrayPtrPtr)
{
    Interp *iPtr = (Interp *)interp;
    if (part2 == NULL) {
        Var *varPtr = KeptFrameVar(iPtr, part1Ptr, flags);
        if (varPtr != NULL) {
            *arrayPtrPtr = NULL;
            while (IsLink(varPtr)) {
                varPtr = varPtr->value.linkPtr;
            }
            return varPtr;
        }
    }
    Var *frameVarPtr;
    int localIndex;
    Var *varPtr = LookupVar(interp, part1, part2, flags, msg, create, 1, arrayPtrPtr,
                            &frameVarPtr, &localIndex);
    const Kel_ObjType *typePtr = part1Ptr->typePtr;
    if (varPtr != NULL && frameVarPtr != NULL && part2 == NULL &&
        !(flags & (KEL_GLOBAL_ONLY | KEL_NAMESPACE_ONLY)) &&
        (typePtr == NULL || typePtr == &frameVarNameType || typePtr == &localVarNameType) &&
        iPtr->resolverPtr == NULL && iPtr->varFramePtr->nsPtr->varResProc == NULL) {
        Proc *procPtr = iPtr->varFramePtr->procPtr;
        if (localIndex >= 0) {
            if (procPtr != NULL && localIndex < (1 << LOCAL_INDEX_BITS)) {
                part1Ptr->internalRep.twoPtrValue.ptr1 = procPtr;
                part1Ptr->internalRep.twoPtrValue.ptr2 =
                    (void *)((procEpoch.load(std::memory_order_relaxed) << LOCAL_INDEX_BITS) |
                             (unsigned long)localIndex);
                part1Ptr->typePtr = &localVarNameType;
            }
        } else if (frameVarPtr->hPtr != NULL) {
            part1Ptr->internalRep.twoPtrValue.ptr1 = frameVarPtr;
            part1Ptr->internalRep.twoPtrValue.ptr2 =
                (void *)varTableEpoch.load(std::memory_order_relaxed);
            part1Ptr->typePtr = &frameVarNameType;
        }
    }
    return varPtr;
}

/* ---------------------------------------------------------------- reading */

/* Reads a variable that was found, running its read traces. */
static Kel_Obj *ReadFoundVar(Interp *iPtr, Var *varPtr, Var *arrayPtr, const char *part1,
                             const char *part2, int flags)
{
    Kel_Interp *interp = (Kel_Interp *)iPtr;

    if (varPtr->tracePtr != NULL || (arrayPtr != NULL && arrayPtr->tracePtr != NULL)) {
        const char *msg = RunVarTraces(iPtr, arrayPtr, varPtr, part1, part2,
                                       (flags & (KEL_NAMESPACE_ONLY | KEL_GLOBAL_ONLY)) |
                                           KEL_TRACE_READS);
        if (msg != NULL) {
            if (flags & KEL_LEAVE_ERR_MSG) {
                ReportVarError(interp, part1, part2, "read", msg);
            }
            goto errorReturn;
        }
    }

    if (IsScalar(varPtr) && !IsUndefined(varPtr)) {
        return varPtr->value.objPtr;
    }

    if (flags & KEL_LEAVE_ERR_MSG) {
        const char *msg;
        if (IsUndefined(varPtr) && arrayPtr != NULL && !IsUndefined(arrayPtr)) {
            msg = noSuchElement;
        } else if (IsArray(varPtr)) {
            msg = isArray;
        } else {
            msg = noSuchVar;
        }
        ReportVarError(interp, part1, part2, "read", msg);
    }

errorReturn:
    if (IsUndefined(varPtr)) {
        ReleaseUnusedVar(varPtr, arrayPtr);
    }
    return NULL;
}

Kel_Obj *Kel_GetVar2Ex(Kel_Interp *interp, const char *part1, const char *part2, int flags)
{
    Var *arrayPtr;
    Var *varPtr = KelLookupVar(interp, part1, part2, flags, "read", 0, 1, &arrayPtr);
    if (varPtr == NULL) {
        return NULL;
    }
    return ReadFoundVar((Interp *)interp, varPtr, arrayPtr, part1, part2, flags);
}

Kel_Obj *Kel_ObjGetVar2(Kel_Interp *interp, Kel_Obj *part1Ptr, Kel_Obj *part2Ptr, int flags)
{
    if (part2Ptr == NULL) {
        /* A kept defined scalar without traces reads as its value, as ReadFoundVar would. */
        Var *keptPtr = KeptFrameVar((Interp *)interp, part1Ptr, flags);
        if (keptPtr != NULL && !IsLink(keptPtr) && keptPtr->tracePtr == NULL &&
            IsScalar(keptPtr) && !IsUndefined(keptPtr)) {
            return keptPtr->value.objPtr;
        }
    }
    const char *part1 = Kel_GetString(part1Ptr);
    const char *part2 = (part2Ptr != NULL) ? Kel_GetString(part2Ptr) : NULL;
    Var *arrayPtr;
    Var *varPtr = LookupVarObj(interp, part1Ptr, part1, part2, flags, "read", 0, &arrayPtr);
    if (varPtr == NULL) {
        return NULL;
    }
    return ReadFoundVar((Interp *)interp, varPtr, arrayPtr, part1, part2, flags);
}

const char *Kel_GetVar(Kel_Interp *interp, const char *varName, int flags)
{
    return Kel_GetVar2(interp, varName, NULL, flags);
}

const char *Kel_GetVar2(Kel_Interp *interp, const char *part1, const char *part2, int flags)
{
    Kel_Obj *objPtr = Kel_GetVar2Ex(interp, part1, part2, flags);
    return (objPtr != NULL) ? Kel_GetString(objPtr) : NULL;
}

/* ---------------------------------------------------------------- writing */

/* Makes the variable's value object safe to modify: a new empty one or an unshared copy. */
static Kel_Obj *UnsharedValue(Var *varPtr)
{
    Kel_Obj *valuePtr = varPtr->value.objPtr;
    if (valuePtr == NULL) {
        valuePtr = Kel_NewObj();
        Kel_IncrRefCount(valuePtr);
        varPtr->value.objPtr = valuePtr;
    } else if (Kel_IsShared(valuePtr)) {
        Kel_Obj *copyPtr = Kel_DuplicateObj(valuePtr);
        Kel_DecrRefCount(valuePtr);
        Kel_IncrRefCount(copyPtr);
        varPtr->value.objPtr = copyPtr;
        valuePtr = copyPtr;
    }
    return valuePtr;
}

/* Writes a variable that was found (or made), running its write traces. */
static Kel_Obj *WriteFoundVar(Interp *iPtr, Var *varPtr, Var *arrayPtr, const char *part1,
                              const char *part2, Kel_Obj *newValuePtr, int flags)
{
    Kel_Interp *interp = (Kel_Interp *)iPtr;

    if ((varPtr->flags & VAR_IN_HASHTABLE) && varPtr->hPtr == NULL) {
        if (flags & KEL_LEAVE_ERR_MSG) {
            ReportVarError(interp, part1, part2, "set",
                           (varPtr->flags & VAR_ARRAY_ELEMENT) ? danglingElement : danglingVar);
        }
        goto cleanup;
    }
    if (IsArray(varPtr) && !IsUndefined(varPtr)) {
        if (flags & KEL_LEAVE_ERR_MSG) {
            ReportVarError(interp, part1, part2, "set", isArray);
        }
        goto cleanup;
    }

    if (flags & KEL_APPEND_VALUE) {
        if (IsUndefined(varPtr) && IsScalar(varPtr) && varPtr->value.objPtr != NULL) {
            Kel_DecrRefCount(varPtr->value.objPtr);
            varPtr->value.objPtr = NULL;
        }
        if (flags & KEL_LIST_ELEMENT) {
            Kel_Obj *valuePtr = UnsharedValue(varPtr);
            if (Kel_ListObjAppendElement((flags & KEL_LEAVE_ERR_MSG) ? interp : NULL, valuePtr,
                                         newValuePtr) != KEL_OK) {
                goto cleanup;
            }
        } else {
            int length;
            const char *bytes = Kel_GetStringFromObj(newValuePtr, &length);
            if (varPtr->value.objPtr == NULL) {
                varPtr->value.objPtr = Kel_NewStringObj(bytes, length);
                Kel_IncrRefCount(varPtr->value.objPtr);
            } else {
                Kel_Obj *valuePtr = UnsharedValue(varPtr);
                Kel_AppendToObj(valuePtr, bytes, length);
            }
        }
    } else if (flags & KEL_LIST_ELEMENT) {
        /* The new value is the string quoted as one list element. */
        int length, listFlags;
        const char *bytes = Kel_GetStringFromObj(newValuePtr, &length);
        int needed = Kel_ScanCountedElement(bytes, length, &listFlags);
        Kel_Obj *valuePtr = Kel_NewObj();
        valuePtr->bytes = Kel_Alloc((unsigned int)needed + 1);
        valuePtr->length = Kel_ConvertCountedElement(bytes, length, valuePtr->bytes, listFlags);
        Kel_IncrRefCount(valuePtr);
        Kel_Obj *oldValuePtr = IsScalar(varPtr) ? varPtr->value.objPtr : NULL;
        varPtr->value.objPtr = valuePtr;
        if (oldValuePtr != NULL) {
            Kel_DecrRefCount(oldValuePtr);
        }
    } else {
        Kel_Obj *oldValuePtr = IsScalar(varPtr) ? varPtr->value.objPtr : NULL;
        if (newValuePtr != oldValuePtr) {
            varPtr->value.objPtr = newValuePtr;
            Kel_IncrRefCount(newValuePtr);
            if (oldValuePtr != NULL) {
                Kel_DecrRefCount(oldValuePtr);
            }
        }
    }
    SetDefinedScalar(varPtr);
    if (arrayPtr != NULL) {
        arrayPtr->flags &= ~VAR_UNDEFINED;
    }

    if (varPtr->tracePtr != NULL || (arrayPtr != NULL && arrayPtr->tracePtr != NULL)) {
        const char *msg = RunVarTraces(iPtr, arrayPtr, varPtr, part1, part2,
                                       (flags & (KEL_GLOBAL_ONLY | KEL_NAMESPACE_ONLY)) |
                                           KEL_TRACE_WRITES);
        if (msg != NULL) {
            if (flags & KEL_LEAVE_ERR_MSG) {
                ReportVarError(interp, part1, part2, "set", msg);
            }
            goto cleanup;
        }
    }

    if (IsScalar(varPtr) && !IsUndefined(varPtr)) {
        return varPtr->value.objPtr;
    }
    /* A trace unset the variable: it succeeded all the same. Free a record it orphaned. */
    ReleaseUnusedVar(varPtr, arrayPtr);
    return iPtr->emptyObjPtr;

cleanup:
    if (IsUndefined(varPtr)) {
        ReleaseUnusedVar(varPtr, arrayPtr);
    }
    return NULL;
}

Kel_Obj *Kel_SetVar2Ex(Kel_Interp *interp, const char *part1, const char *part2,
                       Kel_Obj *newValuePtr, int flags)
{
    Var *arrayPtr;
    Var *varPtr = KelLookupVar(interp, part1, part2, flags, "set", 1, 1, &arrayPtr);
    if (varPtr == NULL) {
        return NULL;
    }
    return WriteFoundVar((Interp *)interp, varPtr, arrayPtr, part1, part2, newValuePtr, flags);
}

Kel_Obj *Kel_ObjSetVar2(Kel_Interp *interp, Kel_Obj *part1Ptr, Kel_Obj *part2Ptr,
                        Kel_Obj *newValuePtr, int flags)
{
    const char *part1 = Kel_GetString(part1Ptr);
    const char *part2 = (part2Ptr != NULL) ? Kel_GetString(part2Ptr) : NULL;
    Var *arrayPtr;
    Var *varPtr = LookupVarObj(interp, part1Ptr, part1, part2, flags, "set", 1, &arrayPtr);
    if (varPtr == NULL) {
        return NULL;
    }
    return WriteFoundVar((Interp *)interp, varPtr, arrayPtr, part1, part2, newValuePtr, flags);
}

const char *Kel_SetVar(Kel_Interp *interp, const char *varName, const char *newValue, int flags)
{
    return Kel_SetVar2(interp, varName, NULL, newValue, flags);
}

const char *Kel_SetVar2(Kel_Interp *interp, const char *part1, const char *part2,
                        const char *newValue, int flags)
{
    Kel_Obj *valuePtr = Kel_NewStringObj(newValue, -1);
    Kel_IncrRefCount(valuePtr);
    Kel_Obj *varValuePtr = Kel_SetVar2Ex(interp, part1, part2, valuePtr, flags);
    Kel_DecrRefCount(valuePtr);
    return (varValuePtr != NULL) ? Kel_GetString(varValuePtr) : NULL;
}

/* ---------------------------------------------------------------- unsetting */

int Kel_UnsetVar(Kel_Interp *interp, const char *varName, int flags)
{
    return Kel_UnsetVar2(interp, varName, NULL, flags);
}

int Kel_UnsetVar2(Kel_Interp *interp, const char *part1, const char *part2, int flags)
{
    Interp *iPtr = (Interp *)interp;
    Var *arrayPtr;
    Var *varPtr = KelLookupVar(interp, part1, part2, flags, "unset", 0, 0, &arrayPtr);
    if (varPtr == NULL) {
        return KEL_ERROR;
    }
    int result = IsUndefined(varPtr) ? KEL_ERROR : KEL_OK;

    if (arrayPtr != NULL && arrayPtr->searchPtr != NULL) {
        DeleteSearches(arrayPtr);
    }

    /* Traces that run next see the variable undefined and may recreate it. */
    Var dummyVar = *varPtr;
    varPtr->flags = (varPtr->flags & ~(VAR_ARRAY | VAR_LINK)) | VAR_SCALAR | VAR_UNDEFINED;
    varPtr->value.objPtr = NULL;
    varPtr->tracePtr = NULL;
    varPtr->searchPtr = NULL;

    if (dummyVar.tracePtr != NULL || (arrayPtr != NULL && arrayPtr->tracePtr != NULL)) {
        varPtr->refCount++;
        dummyVar.flags &= ~VAR_TRACE_ACTIVE;
        RunVarTraces(iPtr, arrayPtr, &dummyVar, part1, part2,
                     (flags & (KEL_GLOBAL_ONLY | KEL_NAMESPACE_ONLY)) | KEL_TRACE_UNSETS);
        while (dummyVar.tracePtr != NULL) {
            VarTrace *tracePtr = dummyVar.tracePtr;
            dummyVar.tracePtr = tracePtr->nextPtr;
            Kel_Free((char *)tracePtr);
        }
        for (ActiveVarTrace *activePtr = iPtr->activeTracePtr; activePtr != NULL;
             activePtr = activePtr->nextPtr) {
            if (activePtr->varPtr == varPtr) {
                activePtr->nextTracePtr = NULL;
            }
        }
        varPtr->refCount--;
    }

    if (IsArray(&dummyVar) && !IsUndefined(&dummyVar)) {
        varPtr->refCount++;
        DeleteArrayElements(iPtr, part1, &dummyVar,
                            (flags & (KEL_GLOBAL_ONLY | KEL_NAMESPACE_ONLY)) | KEL_TRACE_UNSETS);
        varPtr->refCount--;
    } else if (IsScalar(&dummyVar) && dummyVar.value.objPtr != NULL) {
        Kel_DecrRefCount(dummyVar.value.objPtr);
    }

    if (varPtr->flags & VAR_NAMESPACE_VAR) {
        varPtr->flags &= ~VAR_NAMESPACE_VAR;
        varPtr->refCount--;
    }

    if (result != KEL_OK && (flags & KEL_LEAVE_ERR_MSG)) {
        ReportVarError(interp, part1, part2, "unset",
                       (arrayPtr == NULL) ? noSuchVar : noSuchElement);
    }

    ReleaseUnusedVar(varPtr, arrayPtr);
    return result;
}
