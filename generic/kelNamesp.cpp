/* Namespaces and call frames: the namespace tree, qualified-name resolution, creation and
 * deletion of namespaces, command and variable lookup, and shadowed command references. */
#include "kelInt.h"

#include <cstring>
#include <vector>

/* Serial numbers of created namespaces, shared by all interpreters. */
static Kel_Mutex nsMutex;
// The counter is raised before it is read, so the first namespace gets number 1, and 0 stays free
// for KelTeardownNamespace to store in a namespace that has been emptied. Touch it only while
// nsMutex is held.
static long numNsCreated = 0;

// The current namespace comes from varFramePtr, not framePtr: the two can point to different
// frames, and names belong to the frame whose variables are visible. Without such a frame the
// global namespace is the answer, and that is NULL until the interpreter has one.
Kel_Namespace *Kel_GetCurrentNamespace(Kel_Interp *interp)
{
    Interp *iPtr = (Interp *)interp;
    if (iPtr->varFramePtr != NULL) {
        return (Kel_Namespace *)iPtr->varFramePtr->nsPtr;
    }
    return (Kel_Namespace *)iPtr->globalNsPtr;
}

Kel_Namespace *Kel_GetGlobalNamespace(Kel_Interp *interp)
{
    return (Kel_Namespace *)((Interp *)interp)->globalNsPtr;
}

/* ---------------------------------------------------------------- call frames */

static_assert(sizeof(Kel_CallFrame) == sizeof(CallFrame), "call frame storage must match");

// The caller supplies the storage for the frame, which has to stay in place until the matching
// Kel_PopCallFrame, since the interpreter links to it. The status is KEL_OK whenever the function
// returns; a dead namespace ends in a panic instead.
int Kel_PushCallFrame(Kel_Interp *interp, Kel_CallFrame *callFramePtr,
                      Kel_Namespace *namespacePtr, int isProcCallFrame)
{
    Interp *iPtr = (Interp *)interp;
    CallFrame *framePtr = (CallFrame *)callFramePtr;
    Namespace *nsPtr = (Namespace *)namespacePtr;

    if (nsPtr == NULL) {
        nsPtr = (Namespace *)Kel_GetCurrentNamespace(interp);
    } else if (nsPtr->flags & NS_DEAD) {
        // Only NS_DEAD is refused. A namespace marked NS_DYING or NS_KILLED can still get frames,
        // because unset traces and delete callbacks run while it is being torn down. A dead one
        // has already lost its tables.
        Kel_Panic("Trying to push call frame for dead namespace");
    }
    KelPushCallFrame(iPtr, framePtr, nsPtr, isProcCallFrame);
    return KEL_OK;
}

// Takes off the innermost frame, so pushes and pops must nest strictly. The namespace of the frame
// may be freed in here, and callers must not use it afterwards unless something else keeps it
// alive.
void Kel_PopCallFrame(Kel_Interp *interp)
{
    Interp *iPtr = (Interp *)interp;
    CallFrame *framePtr = iPtr->framePtr;

    // The frame is unlinked before its variables go, so that unset traces run in the caller's
    // context and cannot reach a frame that is half destroyed.
    iPtr->framePtr = framePtr->callerPtr;
    iPtr->varFramePtr = framePtr->callerVarPtr;

    /* Unset traces of the locals may clear the error-in-progress bit. */
    int saveErrFlag = iPtr->flags & ERR_IN_PROGRESS;
    // The table exists only if the frame needed variables beyond its compiled locals.
    // KelDeleteVars disposes of the contents, while the table structure is a separate allocation
    // and is freed here.
    if (framePtr->varTablePtr != NULL) {
        KelDeleteVars(iPtr, framePtr->varTablePtr);
        Kel_Free((char *)framePtr->varTablePtr);
        framePtr->varTablePtr = NULL;
    }
    if (framePtr->numCompiledLocals > 0) {
        KelDeleteCompiledLocalVars(iPtr, framePtr);
    }
    // The saved bit is or-ed back: a bit that was set before the traces ran is set again, and one
    // that was clear is left as the traces made it.
    iPtr->flags |= saveErrFlag;

    Namespace *nsPtr = framePtr->nsPtr;
    // Completes a deletion that Kel_DeleteNamespace put off. If a script running in ::a deletes
    // ::a while one frame is active, the namespace is only marked NS_DYING; this pop brings the
    // count from 1 to 0 and the second call does the real work. Pops during the teardown itself
    // also come here, and NS_KILLED makes those calls return at once.
    nsPtr->activationCount--;
    if ((nsPtr->flags & NS_DYING) && nsPtr->activationCount == 0) {
        Kel_DeleteNamespace((Kel_Namespace *)nsPtr);
    }
    framePtr->nsPtr = NULL;
}

/* ---------------------------------------------------------------- creation */

static char *CopyString(const char *string)
{
    // The length leaves out the terminating zero byte, hence the extra byte in both the allocation
    // and the copy. The copy belongs to the caller; for names in a Namespace it is
    // KelNamespaceFree that releases it.
    size_t length = strlen(string);
    char *copy = Kel_Alloc((unsigned int)length + 1);
    memcpy(copy, string, length + 1);
    return copy;
}

// Resolves the name to a parent and a simple name, creating missing parents on the way: x::y::z
// also creates x and x::y if they do not exist. Returns NULL with a message for an empty name or
// one already taken.
Kel_Namespace *Kel_CreateNamespace(Kel_Interp *interp, const char *name, ClientData clientData,
                                   Kel_NamespaceDeleteProc *deleteProc)
{
    Interp *iPtr = (Interp *)interp;
    Namespace *globalNsPtr = iPtr->globalNsPtr;
    Namespace *parentPtr;
    const char *simpleName;

    // Neither a global namespace nor a frame exists only while the interpreter is being set up.
    // The namespace made then is the global one, with an empty name and no parent; the caller has
    // to store it in globalNsPtr, as nothing here does.
    if (globalNsPtr == NULL && iPtr->varFramePtr == NULL) {
        parentPtr = NULL;
        simpleName = "";
    } else if (*name == '\0') {
        Kel_AppendResult(interp,
                         "can't create namespace \"\": only global namespace can have empty name",
                         (char *)NULL);
        return NULL;
    } else {
        Namespace *dummy1Ptr, *dummy2Ptr;
        KelGetNamespaceForQualName(interp, name, NULL, CREATE_NS_IF_UNKNOWN | KEL_LEAVE_ERR_MSG,
                                   &parentPtr, &dummy1Ptr, &dummy2Ptr, &simpleName);
        if (parentPtr == NULL) {
            return NULL;
        }
        /* a::b:: names the namespace a::b itself. */
        if (*simpleName == '\0') {
            // The namespace may have existed before or have been made just now by the name
            // resolution. In both cases it is returned as it is, and clientData and deleteProc are
            // not attached to it.
            return (Kel_Namespace *)parentPtr;
        }
        // This check must come before the new entry is made: Kel_CreateHashEntry would hand back
        // the existing entry, and setting its value would lose the namespace already stored there.
        if (Kel_FindHashEntry(&parentPtr->childTable, simpleName) != NULL) {
            Kel_AppendResult(interp, "can't create namespace \"", name, "\": already exists",
                             (char *)NULL);
            return NULL;
        }
    }

    Namespace *nsPtr = (Namespace *)Kel_Alloc(sizeof(Namespace));
    // Zeroing sets the flags, the activation and reference counts, the resolvers and the export
    // list to their empty state, so only fields that start with something else are filled in
    // below.
    memset(nsPtr, 0, sizeof(Namespace));
    nsPtr->name = CopyString(simpleName);
    nsPtr->clientData = clientData;
    nsPtr->deleteProc = deleteProc;
    nsPtr->parentPtr = parentPtr;
    Kel_InitHashTable(&nsPtr->childTable, KEL_STRING_KEYS);
    // The mutex covers raising the counter and reading it back, so that two threads creating
    // namespaces at the same time cannot end up with the same number.
    Kel_MutexLock(&nsMutex);
    numNsCreated++;
    nsPtr->nsId = numNsCreated;
    KelCmdNamesChanged();
    Kel_MutexUnlock(&nsMutex);
    nsPtr->interp = interp;
    Kel_InitHashTable(&nsPtr->cmdTable, KEL_STRING_KEYS);
    Kel_InitHashTable(&nsPtr->varTable, KEL_STRING_KEYS);

    if (parentPtr != NULL) {
        int isNew;
        // isNew needs no test, because the name was found to be free above. The child table does
        // not own a reference: refCount stays 0, and the entry has to be removed before the
        // namespace is freed.
        Kel_HashEntry *entryPtr = Kel_CreateHashEntry(&parentPtr->childTable, simpleName, &isNew);
        Kel_SetHashValue(entryPtr, nsPtr);
    }

    /* The full name: "::" and each name from below the global namespace down to this one. */
    std::vector<Namespace *> path;
    // The walk goes upwards and the names are appended in reverse. For b inside ::a the path is
    // [b, a], which gives "::a" and then "::a::b". The global namespace is left out, both when the
    // walk meets it and when it is the one being created, whose name is empty.
    for (Namespace *ancestorPtr = nsPtr; ancestorPtr != NULL && ancestorPtr != globalNsPtr;
         ancestorPtr = ancestorPtr->parentPtr) {
        if (ancestorPtr->name[0] != '\0') {
            path.push_back(ancestorPtr);
        }
    }
    Kel_DString buffer;
    Kel_DStringInit(&buffer);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        Kel_DStringAppend(&buffer, "::", 2);
        Kel_DStringAppend(&buffer, (*it)->name, -1);
    }
    // Nothing was appended, so this is the global namespace. Its full name is "::" and thus
    // already ends in a separator, which code that builds names from fullName has to allow for.
    if (Kel_DStringLength(&buffer) == 0) {
        Kel_DStringAppend(&buffer, "::", 2);
    }
    nsPtr->fullName = CopyString(Kel_DStringValue(&buffer));
    Kel_DStringFree(&buffer);
    return (Kel_Namespace *)nsPtr;
}

/* ---------------------------------------------------------------- deletion */

void KelNamespaceFree(Namespace *nsPtr)
{
    // Frees just the two names and the structure. The tables, export patterns and callback data
    // must be gone already, which Kel_DeleteNamespace sees to before it calls this.
    Kel_Free(nsPtr->name);
    Kel_Free(nsPtr->fullName);
    Kel_Free((char *)nsPtr);
}

/* Removes a namespace from its parent's table of children. */
static void DetachFromParent(Namespace *nsPtr)
{
    if (nsPtr->parentPtr != NULL) {
        // The entry is removed only if it still holds this very namespace; another one of the same
        // name must not be unhooked in its place.
        Kel_HashEntry *entryPtr = Kel_FindHashEntry(&nsPtr->parentPtr->childTable, nsPtr->name);
        if (entryPtr != NULL && Kel_GetHashValue(entryPtr) == nsPtr) {
            Kel_DeleteHashEntry(entryPtr);
        }
    }
    // Clearing the parent makes a second call harmless. That happens with a delayed deletion,
    // which detaches at once and again during the teardown.
    nsPtr->parentPtr = NULL;
}

// Deletes at once or in stages. NS_DYING means that frames are still active and the last pop will
// finish the job, NS_KILLED that the teardown has begun, and NS_DEAD that only the bare structure
// remains for holders of references.
void Kel_DeleteNamespace(Kel_Namespace *namespacePtr)
{
    Namespace *nsPtr = (Namespace *)namespacePtr;
    Interp *iPtr = (Interp *)nsPtr->interp;
    Namespace *globalNsPtr = iPtr->globalNsPtr;

    /* A deletion requested while this namespace is being torn down is already under way. */
    if (nsPtr->flags & NS_KILLED) {
        return;
    }
    if (nsPtr->activationCount > 0) {
        nsPtr->flags |= NS_DYING;
        // Detaching now hides the namespace from name lookup while its frames run on, and frees
        // its name, so a new namespace may take the same place before the old one is finished.
        DetachFromParent(nsPtr);
        return;
    }

    // Set before the teardown, because traces and delete callbacks may ask for this deletion
    // again. Without the flag the teardown would be entered a second time.
    nsPtr->flags |= NS_KILLED;
    KelTeardownNamespace(nsPtr);
    if (nsPtr != globalNsPtr || (iPtr->flags & DELETED)) {
        /* Traces may have recreated variables while the namespace was torn down. */
        KelDeleteVars(iPtr, &nsPtr->varTable);
        Kel_DeleteHashTable(&nsPtr->childTable);
        Kel_DeleteHashTable(&nsPtr->cmdTable);
        // References still counted keep the structure allocated after its tables are gone. NS_DEAD
        // tells their holders that it must no longer be used as a namespace, and Kel_PushCallFrame
        // panics on it.
        if (nsPtr->refCount == 0) {
            KelNamespaceFree(nsPtr);
        } else {
            nsPtr->flags |= NS_DEAD;
        }
    } else {
        /* The global namespace of a live interpreter is emptied and kept. */
        nsPtr->flags &= ~NS_KILLED;
    }
}

// Empties a namespace but leaves the structure and valid, empty tables, as callbacks may still
// look things up or add to them. Kel_DeleteNamespace decides afterwards whether the tables and the
// structure go as well.
void KelTeardownNamespace(Namespace *nsPtr)
{
    Interp *iPtr = (Interp *)nsPtr->interp;
    Kel_Interp *interp = nsPtr->interp;

    /* Variables first: their unset traces may still use commands. Errors raised while the
     * commands are deleted can still be recorded in errorInfo and errorCode. */
    if (nsPtr == iPtr->globalNsPtr) {
        Kel_Obj *errorInfoPtr = Kel_GetVar2Ex(interp, "errorInfo", NULL, KEL_GLOBAL_ONLY);
        Kel_Obj *errorCodePtr = Kel_GetVar2Ex(interp, "errorCode", NULL, KEL_GLOBAL_ONLY);
        // The references taken here keep both values alive while the variables that hold them are
        // deleted. Either variable may be missing, so each is handled on its own.
        if (errorInfoPtr != NULL) {
            Kel_IncrRefCount(errorInfoPtr);
        }
        if (errorCodePtr != NULL) {
            Kel_IncrRefCount(errorCodePtr);
        }
        KelDeleteVars(iPtr, &nsPtr->varTable);
        // The table is set up afresh straight away, because errorInfo and errorCode are written
        // back into it and commands deleted further down may still set variables.
        Kel_InitHashTable(&nsPtr->varTable, KEL_STRING_KEYS);
        if (errorInfoPtr != NULL) {
            Kel_SetVar2Ex(interp, "errorInfo", NULL, errorInfoPtr, KEL_GLOBAL_ONLY);
            Kel_DecrRefCount(errorInfoPtr);
        }
        if (errorCodePtr != NULL) {
            Kel_SetVar2Ex(interp, "errorCode", NULL, errorCodePtr, KEL_GLOBAL_ONLY);
            Kel_DecrRefCount(errorCodePtr);
        }
    } else {
        KelDeleteVars(iPtr, &nsPtr->varTable);
        Kel_InitHashTable(&nsPtr->varTable, KEL_STRING_KEYS);
    }

    DetachFromParent(nsPtr);

    /* Each deletion removes its own entry, so the first entry is taken again each time. */
    Kel_HashSearch search;
    for (Kel_HashEntry *entryPtr = Kel_FirstHashEntry(&nsPtr->childTable, &search);
         entryPtr != NULL; entryPtr = Kel_FirstHashEntry(&nsPtr->childTable, &search)) {
        Namespace *childPtr = (Namespace *)Kel_GetHashValue(entryPtr);
        if (childPtr->flags & NS_KILLED) {
            /* Already being torn down further out: only let go of it. */
            Kel_DeleteHashEntry(entryPtr);
            childPtr->parentPtr = NULL;
            continue;
        }
        // The child leaves this table in either case: a child with active frames is detached and
        // marked NS_DYING, any other is detached in its own teardown. The loop relies on this to
        // come to an end.
        Kel_DeleteNamespace((Kel_Namespace *)childPtr);
    }

    for (Kel_HashEntry *entryPtr = Kel_FirstHashEntry(&nsPtr->cmdTable, &search);
         entryPtr != NULL; entryPtr = Kel_FirstHashEntry(&nsPtr->cmdTable, &search)) {
        Command *cmdPtr = (Command *)Kel_GetHashValue(entryPtr);
        if (cmdPtr->hPtr != entryPtr) {
            /* Not the command's own entry: drop it so that the loop ends. */
            Kel_DeleteHashEntry(entryPtr);
            continue;
        }
        // Deleting a command may run callbacks that change this table, which is another reason for
        // starting from the first entry again instead of stepping on.
        Kel_DeleteCommandFromToken(interp, (Kel_Command)cmdPtr);
    }
    Kel_DeleteHashTable(&nsPtr->cmdTable);
    Kel_InitHashTable(&nsPtr->cmdTable, KEL_STRING_KEYS);

    if (nsPtr->exportArrayPtr != NULL) {
        // Each pattern is an allocation of its own and goes before the array that points to it.
        for (int i = 0; i < nsPtr->numExportPatterns; i++) {
            Kel_Free(nsPtr->exportArrayPtr[i]);
        }
        Kel_Free((char *)nsPtr->exportArrayPtr);
        nsPtr->exportArrayPtr = NULL;
    }
    nsPtr->numExportPatterns = 0;
    nsPtr->maxExportPatterns = 0;

    if (nsPtr->deleteProc != NULL) {
        // The callback and its data are copied out and cleared before the call, so that code
        // reaching this namespace again from within the callback does not find it still set and
        // run it twice.
        Kel_NamespaceDeleteProc *deleteProc = nsPtr->deleteProc;
        ClientData clientData = nsPtr->clientData;
        nsPtr->deleteProc = NULL;
        nsPtr->clientData = NULL;
        deleteProc(clientData);
    }
    nsPtr->deleteProc = NULL;
    nsPtr->clientData = NULL;

    nsPtr->nsId = 0;
    KelCmdNamesChanged();
}

/* ---------------------------------------------------------------- qualified names */

int KelGetNamespaceForQualName(Kel_Interp *interp, const char *qualName, Namespace *cxtNsPtr,
                               int flags, Namespace **nsPtrPtr, Namespace **altNsPtrPtr,
                               Namespace **actualCxtPtrPtr, const char **simpleNamePtr)
{
    // Walks two paths side by side, one from the starting namespace and one from the global
    // namespace. The status is KEL_OK on every path, so callers must test the returned pointers.
    // *simpleNamePtr points into qualName and is good only as long as that string.
    Interp *iPtr = (Interp *)interp;
    Namespace *globalNsPtr = iPtr->globalNsPtr;
    Namespace *nsPtr = cxtNsPtr;

    // The order of the tests settles conflicting flags: KEL_NAMESPACE_ONLY and FIND_ONLY_NS win
    // over KEL_GLOBAL_ONLY. A leading "::" in the name overrides them all further down.
    if (flags & (KEL_NAMESPACE_ONLY | FIND_ONLY_NS)) {
        nsPtr = (Namespace *)Kel_GetCurrentNamespace(interp);
    } else if (flags & KEL_GLOBAL_ONLY) {
        nsPtr = globalNsPtr;
    } else if (nsPtr == NULL) {
        nsPtr = (Namespace *)Kel_GetCurrentNamespace(interp);
    }

    const char *start = qualName;
    if (start[0] == ':' && start[1] == ':') {
        start += 2;
        while (*start == ':') {
            start++;
        }
        nsPtr = globalNsPtr;
        if (*start == '\0') {
            *nsPtrPtr = globalNsPtr;
            *altNsPtrPtr = NULL;
            *actualCxtPtrPtr = globalNsPtr;
            *simpleNamePtr = start;
            return KEL_OK;
        }
    }
    *actualCxtPtrPtr = nsPtr;

    Namespace *altNsPtr = globalNsPtr;
    // With the search already starting at the global namespace a second path would only repeat the
    // first, and the two flags ask for a single path.
    if (nsPtr == globalNsPtr || (flags & (KEL_NAMESPACE_ONLY | FIND_ONLY_NS))) {
        altNsPtr = NULL;
    }

    Kel_DString buffer;
    Kel_DStringInit(&buffer);
    while (*start != '\0') {
        const char *end = start;
        // Only a pair of colons separates, so "a:b" is one component. Longer runs count as one
        // separator: "a:::b" gives a and b.
        while (*end != '\0' && !(end[0] == ':' && end[1] == ':')) {
            end++;
        }
        // With FIND_ONLY_NS the last component is not split off as a simple name but looked up
        // below like the others, since it names a namespace too.
        if (*end == '\0' && !(flags & FIND_ONLY_NS)) {
            /* The last component is the simple name. */
            *nsPtrPtr = nsPtr;
            *altNsPtrPtr = altNsPtr;
            *simpleNamePtr = start;
            Kel_DStringFree(&buffer);
            return KEL_OK;
        }

        Kel_DStringSetLength(&buffer, 0);
        Kel_DStringAppend(&buffer, start, (int)(end - start));
        const char *component = Kel_DStringValue(&buffer);
        start = end;
        while (*start == ':') {
            start++;
        }

        // Either path may end early while the other goes on. For "a::b::c" seen from ::n, the
        // first goes through ::n::a to ::n::a::b and the second through ::a to ::a::b, with c as
        // the simple name. If ::n has no child a, nsPtr becomes NULL and only the second can still
        // succeed.
        if (nsPtr != NULL) {
            Kel_HashEntry *entryPtr = Kel_FindHashEntry(&nsPtr->childTable, component);
            if (entryPtr != NULL) {
                nsPtr = (Namespace *)Kel_GetHashValue(entryPtr);
            } else if (flags & CREATE_NS_IF_UNKNOWN) {
                CallFrame frame;
                // The frame makes nsPtr the current namespace, so that the single component is
                // created directly below it. The component lives in this function's buffer, which
                // stays untouched until the next round.
                Kel_PushCallFrame(interp, (Kel_CallFrame *)&frame, (Kel_Namespace *)nsPtr, 0);
                nsPtr = (Namespace *)Kel_CreateNamespace(interp, component, NULL, NULL);
                Kel_PopCallFrame(interp);
                if (nsPtr == NULL) {
                    Kel_Panic("Could not create namespace '%s'", component);
                }
            } else {
                nsPtr = NULL;
            }
        }
        if (altNsPtr != NULL) {
            Kel_HashEntry *entryPtr = Kel_FindHashEntry(&altNsPtr->childTable, component);
            altNsPtr = (entryPtr != NULL) ? (Namespace *)Kel_GetHashValue(entryPtr) : NULL;
        }
        if (nsPtr == NULL && altNsPtr == NULL) {
            *nsPtrPtr = NULL;
            *altNsPtrPtr = NULL;
            *actualCxtPtrPtr = NULL;
            *simpleNamePtr = NULL;
            Kel_DStringFree(&buffer);
            return KEL_OK;
        }
    }
    Kel_DStringFree(&buffer);

    /* The name ended with a namespace qualifier. */
    *nsPtrPtr = nsPtr;
    *altNsPtrPtr = altNsPtr;
    if (flags & FIND_ONLY_NS) {
        *simpleNamePtr = NULL;
        // An empty name is taken to mean the global namespace only, so it must not yield whatever
        // other namespace the walk started from.
        if (*qualName == '\0' && nsPtr != globalNsPtr) {
            *nsPtrPtr = NULL;
        }
    } else {
        *simpleNamePtr = start;
    }
    return KEL_OK;
}

Kel_Namespace *Kel_FindNamespace(Kel_Interp *interp, const char *name,
                                 Kel_Namespace *contextNsPtr, int flags)
{
    Namespace *nsPtr, *dummy1Ptr, *dummy2Ptr;
    const char *dummy;
    // FIND_ONLY_NS leaves just one path, so a relative name is not tried from the global namespace
    // as well: from ::n the name a can find ::n::a but not ::a.
    KelGetNamespaceForQualName(interp, name, (Namespace *)contextNsPtr, flags | FIND_ONLY_NS,
                               &nsPtr, &dummy1Ptr, &dummy2Ptr, &dummy);
    if (nsPtr != NULL) {
        return (Kel_Namespace *)nsPtr;
    }
    if (flags & KEL_LEAVE_ERR_MSG) {
        Kel_ResetResult(interp);
        Kel_AppendResult(interp, "unknown namespace \"", name, "\"", (char *)NULL);
    }
    return NULL;
}

/* ---------------------------------------------------------------- lookup */

// Commands and variables are found alike: the context namespace's resolver and the
// interpreter's resolvers first (KEL_CONTINUE passes on), then the name in its own namespace
// and in the alternative one of the global namespace. Token is Kel_Command or Kel_Var.
template <typename Token, typename ResolveProc>
static Token FindInNamespaces(Kel_Interp *interp, const char *name, Kel_Namespace *contextNsPtr,
                              int flags, ResolveProc *Namespace::*nsResolver,
                              ResolveProc *ResolverScheme::*schemeResolver,
                              Kel_HashTable Namespace::*table, const char *unknownWhat)
{
    Interp *iPtr = (Interp *)interp;
    Namespace *cxtNsPtr;
    if (flags & KEL_GLOBAL_ONLY) {
        cxtNsPtr = iPtr->globalNsPtr;
    } else if (contextNsPtr != NULL) {
        cxtNsPtr = (Namespace *)contextNsPtr;
    } else {
        cxtNsPtr = (Namespace *)Kel_GetCurrentNamespace(interp);
    }

    // Resolvers get the name as written, before it is split. An outcome of KEL_OK or an error is
    // final, and an error returns NULL without adding a message here.
    if (cxtNsPtr->*nsResolver != NULL || iPtr->resolverPtr != NULL) {
        Token token = NULL;
        int result = KEL_CONTINUE;
        if (cxtNsPtr->*nsResolver != NULL) {
            result = (cxtNsPtr->*nsResolver)(interp, name, (Kel_Namespace *)cxtNsPtr, flags, &token);
        }
        for (ResolverScheme *resPtr = iPtr->resolverPtr; result == KEL_CONTINUE && resPtr != NULL;
             resPtr = resPtr->nextPtr) {
            if (resPtr->*schemeResolver != NULL) {
                result = (resPtr->*schemeResolver)(interp, name, (Kel_Namespace *)cxtNsPtr, flags,
                                                   &token);
            }
        }
        if (result == KEL_OK) {
            return token;
        }
        if (result != KEL_CONTINUE) {
            return NULL;
        }
    }

    Namespace *nsPtr[2], *actualCxtPtr;
    const char *simpleName;
    KelGetNamespaceForQualName(interp, name, cxtNsPtr, flags, &nsPtr[0], &nsPtr[1], &actualCxtPtr,
                               &simpleName);
    // The context path comes first, so a name there hides the same name on the global path. An
    // entry without a value counts as not found.
    for (int search = 0; search < 2; search++) {
        if (nsPtr[search] != NULL && simpleName != NULL) {
            Kel_HashEntry *entryPtr = Kel_FindHashEntry(&(nsPtr[search]->*table), simpleName);
            if (entryPtr != NULL && Kel_GetHashValue(entryPtr) != NULL) {
                return (Token)Kel_GetHashValue(entryPtr);
            }
        }
    }
    if (flags & KEL_LEAVE_ERR_MSG) {
        Kel_ResetResult(interp);
        Kel_AppendResult(interp, "unknown ", unknownWhat, " \"", name, "\"", (char *)NULL);
    }
    return NULL;
}

Kel_Command Kel_FindCommand(Kel_Interp *interp, const char *name, Kel_Namespace *contextNsPtr,
                            int flags)
{
    // Token occurs only as the return type and inside the body, so it has to be given explicitly;
    // the resolver type follows from the member pointers.
    return FindInNamespaces<Kel_Command>(interp, name, contextNsPtr, flags, &Namespace::cmdResProc,
                                         &ResolverScheme::cmdResProc, &Namespace::cmdTable,
                                         "command");
}

Kel_Var Kel_FindNamespaceVar(Kel_Interp *interp, const char *name, Kel_Namespace *contextNsPtr,
                             int flags)
{
    return FindInNamespaces<Kel_Var>(interp, name, contextNsPtr, flags, &Namespace::varResProc,
                                     &ResolverScheme::varResProc, &Namespace::varTable,
                                     "variable");
}

/* ---------------------------------------------------------------- shadowing */

void KelResetShadowedCmdRefs(Kel_Interp *interp, Command *newCmdPtr)
{
    // A new command can hide one that code in an enclosing namespace reached through the global
    // path. For a new ::a::b::x, code in b may have used ::x, and code in a may have used ::b::x
    // under the name b::x. Each namespace affected has its epoch raised.
    Interp *iPtr = (Interp *)interp;
    Namespace *globalNsPtr = iPtr->globalNsPtr;
    if (newCmdPtr->hPtr == NULL) {
        return;
    }
    const char *cmdName = Kel_GetHashKey(newCmdPtr->hPtr->tablePtr, newCmdPtr->hPtr);

    /* The namespaces already walked, innermost first. */
    Namespace *trailStorage[5];
    Namespace **trailPtr = trailStorage;
    int trailSize = 5;
    int trailFront = -1;

    for (Namespace *nsPtr = newCmdPtr->nsPtr; nsPtr != NULL && nsPtr != globalNsPtr;
         nsPtr = nsPtr->parentPtr) {
        /* Follow the trail's names down from the global namespace. */
        bool found = true;
        Namespace *shadowNsPtr = globalNsPtr;
        // The trail is read from its end, as the outermost namespace was added last. With nsPtr at
        // a and b on the trail, this leads from the global namespace to ::b. A missing link means
        // that nothing is hidden at this level.
        for (int i = trailFront; i >= 0; i--) {
            Kel_HashEntry *entryPtr = Kel_FindHashEntry(&shadowNsPtr->childTable,
                                                        trailPtr[i]->name);
            if (entryPtr == NULL) {
                found = false;
                break;
            }
            shadowNsPtr = (Namespace *)Kel_GetHashValue(entryPtr);
        }
        if (found) {
            Kel_HashEntry *entryPtr = Kel_FindHashEntry(&shadowNsPtr->cmdTable, cmdName);
            if (entryPtr != NULL) {
                nsPtr->cmdRefEpoch++;
                KelCmdNamesChanged();
                // A command with a compileProc may have been built into compiled code instead of
                // being looked up by name, so the second epoch is raised too.
                if (((Command *)Kel_GetHashValue(entryPtr))->compileProc != NULL) {
                    nsPtr->resolverEpoch++;
                }
            }
        }

        trailFront++;
        // The sixth namespace no longer fits in the five slots on the stack and moves the trail to
        // a heap array of ten. Only heap arrays are freed, here and at the end.
        if (trailFront == trailSize) {
            int newSize = 2 * trailSize;
            Namespace **newPtr = (Namespace **)Kel_Alloc(
                (unsigned int)(newSize * sizeof(Namespace *)));
            memcpy(newPtr, trailPtr, (size_t)trailSize * sizeof(Namespace *));
            if (trailPtr != trailStorage) {
                Kel_Free((char *)trailPtr);
            }
            trailPtr = newPtr;
            trailSize = newSize;
        }
        trailPtr[trailFront] = nsPtr;
    }
    if (trailPtr != trailStorage) {
        Kel_Free((char *)trailPtr);
    }
}
