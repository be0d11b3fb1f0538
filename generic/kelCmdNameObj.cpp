/* The "cmdName" value type: a command name that caches the command it resolved to, with the
 * namespace and epochs that tell whether the cached answer still holds. */
#include "kelInt.h"

// Caches command lookups inside values. SetCmdNameFromAny looks a name up and StoreResolved
// records the answer; Kel_GetCommandFromObj reuses that record while its namespace and epochs
// match, and otherwise resolves again. Copies of a value share one counted record, and each record
// holds one reference on its Command, so the record's pointer stays readable after the command is
// deleted.
static void CmdNameFreeIntRepProc(Kel_Obj *objPtr);
static void CmdNameDupIntRepProc(Kel_Obj *srcPtr, Kel_Obj *copyPtr);
static int SetCmdNameFromAny(Kel_Interp *interp, Kel_Obj *objPtr);

Kel_ObjType kelCmdNameType = {
    "cmdName",
    CmdNameFreeIntRepProc,
    CmdNameDupIntRepProc,
    NULL, /* the value keeps its string form */
    SetCmdNameFromAny,
};

// Only read here, to stamp checkedEpoch; the validity test in Kel_GetCommandFromObj does not use
// it.
std::atomic<unsigned int> kelCmdNameEpoch{0};

#define RESOLVED(objPtr) ((ResolvedCmdName *)(objPtr)->internalRep.twoPtrValue.ptr1)

static Namespace *CurrentNamespace(Interp *iPtr)
{
    return (iPtr->varFramePtr != NULL) ? iPtr->varFramePtr->nsPtr : iPtr->globalNsPtr;
}

/* Replaces the value's internal form by a record for cmdPtr (NULL: no command). */
static void StoreResolved(Interp *iPtr, Kel_Obj *objPtr, Command *cmdPtr)
{
    ResolvedCmdName *resPtr = NULL;
    // iPtr is touched only for a command that was found, which is why a conversion without an
    // interpreter can pass NULL.
    if (cmdPtr != NULL) {
        Namespace *currNsPtr = CurrentNamespace(iPtr);
        // Taken before the old form is freed below: that form may hold the last reference to this
        // same command.
        cmdPtr->refCount++;
        resPtr = (ResolvedCmdName *)Kel_Alloc(sizeof(ResolvedCmdName));
        resPtr->cmdPtr = cmdPtr;
        resPtr->refNsPtr = currNsPtr;
        resPtr->refNsId = currNsPtr->nsId;
        resPtr->refNsCmdEpoch = currNsPtr->cmdRefEpoch;
        resPtr->cmdEpoch = cmdPtr->cmdEpoch;
        resPtr->refCount = 1;
        resPtr->checkedEpoch = kelCmdNameEpoch.load(std::memory_order_relaxed);
    }
    // The old type's procedure needs its own internal form, so it runs before the fields are
    // overwritten.
    if (objPtr->typePtr != NULL && objPtr->typePtr->freeIntRepProc != NULL) {
        objPtr->typePtr->freeIntRepProc(objPtr);
    }
    objPtr->internalRep.twoPtrValue.ptr1 = resPtr;
    objPtr->internalRep.twoPtrValue.ptr2 = NULL;
    objPtr->typePtr = &kelCmdNameType;
}

// Succeeds even if no command is found; the value then holds a NULL record.
static int SetCmdNameFromAny(Kel_Interp *interp, Kel_Obj *objPtr)
{
    const char *name = Kel_GetString(objPtr);
    Command *cmdPtr = NULL;
    if (interp != NULL) {
        cmdPtr = (Command *)Kel_FindCommand(interp, name, NULL, 0);
    }
    StoreResolved((Interp *)interp, objPtr, cmdPtr);
    return KEL_OK;
}

Kel_Command Kel_GetCommandFromObj(Kel_Interp *interp, Kel_Obj *objPtr)
{
    Interp *iPtr = (Interp *)interp;
    if (objPtr->typePtr != &kelCmdNameType) {
        if (SetCmdNameFromAny(interp, objPtr) != KEL_OK) {
            return NULL;
        }
    }
    ResolvedCmdName *resPtr = RESOLVED(objPtr);
    Namespace *currNsPtr = CurrentNamespace(iPtr);
    // A NULL record is never trusted, so a missing command is looked up on each call. The id
    // catches a new namespace at the address of an old one. If the command had epoch 4 when stored
    // and hiding made it 5, the name is resolved again.
    if (resPtr == NULL || resPtr->refNsPtr != currNsPtr || resPtr->refNsId != currNsPtr->nsId ||
        resPtr->refNsCmdEpoch != currNsPtr->cmdRefEpoch ||
        resPtr->cmdEpoch != resPtr->cmdPtr->cmdEpoch) {
        SetCmdNameFromAny(interp, objPtr);
        resPtr = RESOLVED(objPtr);
    } else {
        resPtr->checkedEpoch = kelCmdNameEpoch.load(std::memory_order_relaxed);
    }
    return (resPtr != NULL) ? (Kel_Command)resPtr->cmdPtr : NULL;
}

void KelSetCmdNameObj(Kel_Interp *interp, Kel_Obj *objPtr, Command *cmdPtr)
{
    if (objPtr->typePtr == &kelCmdNameType) {
        return;
    }
    (void)Kel_GetString(objPtr);
    // The string was fetched first because this type cannot rebuild it once the old form is gone.
    StoreResolved((Interp *)interp, objPtr, cmdPtr);
}

static void CmdNameFreeIntRepProc(Kel_Obj *objPtr)
{
    ResolvedCmdName *resPtr = RESOLVED(objPtr);
    // Only the last value sharing the record gives up the reference on the command.
    if (resPtr != NULL && --resPtr->refCount == 0) {
        KelCleanupCommand(resPtr->cmdPtr);
        Kel_Free((char *)resPtr);
    }
    objPtr->typePtr = NULL;
}

static void CmdNameDupIntRepProc(Kel_Obj *srcPtr, Kel_Obj *copyPtr)
{
    ResolvedCmdName *resPtr = RESOLVED(srcPtr);
    copyPtr->internalRep.twoPtrValue.ptr1 = resPtr;
    copyPtr->internalRep.twoPtrValue.ptr2 = NULL;
    if (resPtr != NULL) {
        // The copy shares the record, so the command's own count stays the same. If one value is
        // resolved again later, it gets a new record and the other keeps this one.
        resPtr->refCount++;
    }
    copyPtr->typePtr = &kelCmdNameType;
}
