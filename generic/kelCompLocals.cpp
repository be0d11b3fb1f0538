/* Compiled local variables: finding or adding a procedure's local slot at compile time, and
 * setting up a procedure frame's local variables (with compiled-variable resolvers) at call time. */
#include "kelCompile.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

// A local's position in its procedure's linked list is its slot number, which ties compiled
// instructions to the variables of a call frame. Compilation looks names up and appends entries
// through KelFindCompiledLocal; at call time KelInitCompiledLocals walks the same list in step
// with the frame's Var array. Entries are added only at the tail, since inserting or removing one
// would renumber slots that emitted code already uses.
int KelFindCompiledLocal(const char *name, int nameBytes, int create, int flags, Proc *procPtr)
{
    if (name != NULL) {
        CompiledLocal *localPtr = procPtr->firstLocalPtr;
        for (int i = 0; i < procPtr->numCompiledLocals && localPtr != NULL; i++) {
            // The length test comes first, so memcmp stays inside the stored name and "ab" cannot
            // match "abc". Temporaries are never found by name.
            if (!(localPtr->flags & VAR_TEMPORARY) && localPtr->nameLength == nameBytes &&
                memcmp(name, localPtr->name, (size_t)nameBytes) == 0) {
                return i;
            }
            localPtr = localPtr->nextPtr;
        }
    }
    if (!create) {
        return -1;
    }

    if (name == NULL) {
        nameBytes = 0;
    }
    // The name is stored at the end of the structure itself, so a 20-byte name needs 21 bytes from
    // the offset of name, counting the final zero. The maximum keeps a short name from giving a
    // block smaller than the structure.
    size_t size = std::max(sizeof(CompiledLocal), offsetof(CompiledLocal, name) + (size_t)nameBytes + 1);
    CompiledLocal *localPtr = (CompiledLocal *)Kel_Alloc((unsigned int)size);
    int localVar = procPtr->numCompiledLocals;
    if (procPtr->firstLocalPtr == NULL) {
        procPtr->firstLocalPtr = procPtr->lastLocalPtr = localPtr;
    } else {
        procPtr->lastLocalPtr->nextPtr = localPtr;
        procPtr->lastLocalPtr = localPtr;
    }
    localPtr->nextPtr = NULL;
    localPtr->nameLength = nameBytes;
    localPtr->frameIndex = localVar;
    localPtr->flags = flags;
    if (name == NULL) {
        localPtr->flags |= VAR_TEMPORARY;
    }
    localPtr->defValuePtr = NULL;
    localPtr->resolveInfo = NULL;
    if (name != NULL) {
        memcpy(localPtr->name, name, (size_t)nameBytes);
    }
    localPtr->name[nameBytes] = '\0';
    procPtr->numCompiledLocals++;
    return localVar;
}

void KelInitCompiledLocals(Kel_Interp *interp, CallFrame *framePtr, Namespace *nsPtr)
{
    Interp *iPtr = (Interp *)interp;
    int haveResolvers = (nsPtr->compiledVarResProc != NULL || iPtr->resolverPtr != NULL);
    Var *varPtr = framePtr->compiledLocals;

    for (CompiledLocal *localPtr = framePtr->procPtr->firstLocalPtr; localPtr != NULL;
         localPtr = localPtr->nextPtr, varPtr++) {
        if (haveResolvers && !(localPtr->flags & (VAR_ARGUMENT | VAR_TEMPORARY | VAR_RESOLVED))) {
            Kel_ResolvedVarInfo *vinfo = NULL;
            int result = KEL_CONTINUE;
            // The namespace's own resolver is asked before the interpreter's list. KEL_CONTINUE
            // passes the question on, and another code ends the search.
            if (nsPtr->compiledVarResProc != NULL) {
                result = nsPtr->compiledVarResProc(interp, localPtr->name, localPtr->nameLength,
                                                   (Kel_Namespace *)nsPtr, &vinfo);
            }
            for (ResolverScheme *resPtr = iPtr->resolverPtr;
                 result == KEL_CONTINUE && resPtr != NULL; resPtr = resPtr->nextPtr) {
                if (resPtr->compiledVarResProc != NULL) {
                    result = resPtr->compiledVarResProc(interp, localPtr->name,
                                                        localPtr->nameLength,
                                                        (Kel_Namespace *)nsPtr, &vinfo);
                }
            }
            if (result == KEL_OK) {
                localPtr->resolveInfo = vinfo;
                // The flag stays on the procedure's list, so later calls reuse resolveInfo instead
                // of asking the resolvers again.
                localPtr->flags |= VAR_RESOLVED;
                framePtr->procPtr->callFlags |= PROC_RESOLVED_LOCALS;
            }
        }

        KelInitCompiledLocal(interp, varPtr, localPtr);
    }
}
