/* Name resolvers: the interpreter's list of named resolution schemes and the resolver
 * procedures of each namespace, with the epochs that make cached lookups stale. */
#include "kelInt.h"

#include <cstring>

/* Raises cmdRefEpoch of a namespace and of every namespace below it. */
static void BumpCmdRefEpochs(Namespace *nsPtr)
{
    // The namespace itself is raised before its children, and the recursion ends at namespaces
    // whose childTable is empty.
    nsPtr->cmdRefEpoch++;
    KelCmdNamesChanged();
    Kel_HashSearch search;
    for (Kel_HashEntry *entryPtr = Kel_FirstHashEntry(&nsPtr->childTable, &search);
         entryPtr != NULL; entryPtr = Kel_NextHashEntry(&search)) {
        BumpCmdRefEpochs((Namespace *)Kel_GetHashValue(entryPtr));
    }
}

/* Makes cached command lookups and compiled code stale according to the procedures set. */
static void InvalidateFor(Interp *iPtr, Kel_ResolveCmdProc *cmdProc,
                          Kel_ResolveCompiledVarProc *compiledVarProc)
{
    // Compiled code is affected only by a compiled-variable resolver, and command lookups only by
    // a command resolver. A scheme with neither leaves all epochs alone.
    if (compiledVarProc != NULL) {
        iPtr->compileEpoch++;
    }
    if (cmdProc != NULL) {
        // An interpreter-wide command resolver can change lookups in any namespace, so the walk
        // starts at the global one.
        BumpCmdRefEpochs(iPtr->globalNsPtr);
    }
}

// A name occurs at most once in the list: a known name has its procedures replaced and keeps its
// place, while a new one is put at the head.
void Kel_AddInterpResolvers(Kel_Interp *interp, const char *name, Kel_ResolveCmdProc *cmdProc,
                            Kel_ResolveVarProc *varProc,
                            Kel_ResolveCompiledVarProc *compiledVarProc)
{
    Interp *iPtr = (Interp *)interp;
    InvalidateFor(iPtr, cmdProc, compiledVarProc);

    for (ResolverScheme *resPtr = iPtr->resolverPtr; resPtr != NULL; resPtr = resPtr->nextPtr) {
        if (strcmp(name, resPtr->name) == 0) {
            resPtr->cmdResProc = cmdProc;
            resPtr->varResProc = varProc;
            resPtr->compiledVarResProc = compiledVarProc;
            return;
        }
    }

    ResolverScheme *resPtr = (ResolverScheme *)Kel_Alloc(sizeof(ResolverScheme));
    size_t length = strlen(name);
    // The entry owns its own copy of the name, which Kel_RemoveInterpResolvers frees, so the
    // caller's string need not last.
    resPtr->name = Kel_Alloc((unsigned int)length + 1);
    memcpy(resPtr->name, name, length + 1);
    resPtr->cmdResProc = cmdProc;
    resPtr->varResProc = varProc;
    resPtr->compiledVarResProc = compiledVarProc;
    resPtr->nextPtr = iPtr->resolverPtr;
    iPtr->resolverPtr = resPtr;
}

// Returns 1 and fills resInfoPtr when the name is found; otherwise returns 0 and leaves resInfoPtr
// unwritten.
int Kel_GetInterpResolvers(Kel_Interp *interp, const char *name, Kel_ResolverInfo *resInfoPtr)
{
    Interp *iPtr = (Interp *)interp;
    for (ResolverScheme *resPtr = iPtr->resolverPtr; resPtr != NULL; resPtr = resPtr->nextPtr) {
        if (strcmp(name, resPtr->name) == 0) {
            resInfoPtr->cmdResProc = resPtr->cmdResProc;
            resInfoPtr->varResProc = resPtr->varResProc;
            resInfoPtr->compiledVarResProc = resPtr->compiledVarResProc;
            return 1;
        }
    }
    return 0;
}

int Kel_RemoveInterpResolvers(Kel_Interp *interp, const char *name)
{
    Interp *iPtr = (Interp *)interp;
    // prevPtrPtr addresses the link that leads to the current entry, so the head and later entries
    // are unlinked in the same way.
    ResolverScheme **prevPtrPtr = &iPtr->resolverPtr;
    for (ResolverScheme *resPtr = *prevPtrPtr; resPtr != NULL;
         prevPtrPtr = &resPtr->nextPtr, resPtr = *prevPtrPtr) {
        if (strcmp(name, resPtr->name) == 0) {
            // The procedures being removed decide what goes stale, so they must be read before the
            // entry is freed.
            InvalidateFor(iPtr, resPtr->cmdResProc, resPtr->compiledVarResProc);
            *prevPtrPtr = resPtr->nextPtr;
            Kel_Free(resPtr->name);
            Kel_Free((char *)resPtr);
            // Returning at once matters, as the loop's step would read the freed entry.
            return 1;
        }
    }
    return 0;
}

void Kel_SetNamespaceResolvers(Kel_Namespace *namespacePtr, Kel_ResolveCmdProc *cmdProc,
                               Kel_ResolveVarProc *varProc,
                               Kel_ResolveCompiledVarProc *compiledVarProc)
{
    Namespace *nsPtr = (Namespace *)namespacePtr;
    // The epochs rise on every call, even when the procedures are unchanged or NULL. Unlike the
    // interpreter-wide case, only this namespace is touched, not its children.
    nsPtr->cmdRefEpoch++;
    KelCmdNamesChanged();
    nsPtr->resolverEpoch++;
    nsPtr->cmdResProc = cmdProc;
    nsPtr->varResProc = varProc;
    nsPtr->compiledVarResProc = compiledVarProc;
}

// resInfoPtr is filled in either case; the return value tells whether at least one of the three
// procedures is set.
int Kel_GetNamespaceResolvers(Kel_Namespace *namespacePtr, Kel_ResolverInfo *resInfoPtr)
{
    Namespace *nsPtr = (Namespace *)namespacePtr;
    resInfoPtr->cmdResProc = nsPtr->cmdResProc;
    resInfoPtr->varResProc = nsPtr->varResProc;
    resInfoPtr->compiledVarResProc = nsPtr->compiledVarResProc;
    return (nsPtr->cmdResProc != NULL || nsPtr->varResProc != NULL ||
            nsPtr->compiledVarResProc != NULL)
               ? 1
               : 0;
}
